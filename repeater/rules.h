// The repeat rules: whether this station repeats a heard frame and the frame it sends if so.
// Pure: the rules read only the frame and the station's encoded names and paths.
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "ax25/heard_frame.h"
#include "util/bytes.h"

namespace skyrelay::repeater {

// The encoded address fields the rules compare and insert (as start-up encodes them).
struct RepeatRules {
  std::array<Bytes, 8> names;       // the own call, then the seven aliases
  Bytes floodAlias;                 // UIFLOOD
  Bytes traceAlias;                 // UITRACE
  std::array<Bytes, 8> directions;  // UINORTH .. UIWESTW, whole paths
  const Bytes& ownCall() const { return names[0]; }
};

// The rule that claimed a frame.
enum class Rule {
  kOwnCall,    // the entry is the own call
  kAlias,      // one of the seven aliases (`number` 1-7, MYALIAS to MYALIAS6)
  kFlood,      // the flood alias with hops left
  kTrace,      // the trace alias with hops left
  kDirection,  // a flood or trace alias with SSID 8-15: a directional path (`number` 1-8)
};

struct Repeat {
  Bytes frame;  // the frame to send
  int entry = 0;  // position of the path entry that was examined and claimed
  Rule rule = Rule::kOwnCall;
  int number = 0;  // kAlias: 1-7; kDirection: 1-8 (UINORTH .. UIWESTW); otherwise 0
  // Whether the station is the first repeater to hear it (the hop count still whole); only
  // the flood and trace rule can tell, the others leave it unset.
  std::optional<bool> firstHop;
  // kFlood, kTrace: what the entry asks for, the number written after the alias's prefix
  // (3 in WIDE3-2) and the hops left in its SSID (2), and the prefix's length (4 for WIDE).
  long hopDigits = 0;
  int hopsLeft = 0;
  int prefixLength = 0;
};

// The walk of a frame's path (see ax25/heard_frame.h).
using ax25::PathWalk;
using ax25::WalkPath;

// Examines the first path entry not yet repeated, and only that one: an own call or alias is
// replaced by the own call marked repeated; a flood or trace alias with hops left gets the own
// call in front and its count lowered, marked repeated when the count reaches 0 (SSIDs 8-15
// pick a directional path instead), and a path of eight entries or fewer never grows past
// eight. Nothing for frames that are not UI frames, have no path, have a path of more than
// eight entries, or whose examined entry runs off the frame.
std::optional<Repeat> Digipeat(const RepeatRules& rules, const ax25::HeardFrame& frame);
// The same for a frame not yet parsed.
std::optional<Repeat> Digipeat(const RepeatRules& rules, std::string_view frame);

// The own call marked as repeated: bytes 1-6 of `ownCall`, then byte 7 OR 0x80 OR endBit.
Bytes OwnEntry(std::string_view ownCall, int endBit);

// Whether an encoded flood or trace alias can claim entries at all: its prefix (the call
// bytes before the first shifted blank) is 1 to 5 characters. An empty alias and one of six
// characters never match.
bool HopAliasUsable(const Bytes& alias);

}  // namespace skyrelay::repeater
