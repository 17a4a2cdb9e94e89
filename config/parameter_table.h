// The station's configuration: 64 slots of a fixed upper-case name and a byte-string value,
// addressed by slot number. Written only at start-up (defaults, the file, then encoding).
#pragma once

#include <array>
#include <string_view>

#include "util/bytes.h"

namespace skyrelay::config {

// Slot numbers of the settings.
enum Slot : int {
  kMyCall = 0,
  kMyAlias = 1,  // 1 to 7: MYALIAS, MYALIAS1 .. MYALIAS6
  kUiNorth = 8,  // 8 to 15: the directional paths
  kBaudA = 16,
  kComPortA = 17,
  kPortA = 18,
  kBeaconText = 19,
  kBeaconPath = 20,
  kUiFlood = 21,
  kUiTrace = 22,
  kGpsCompress = 23,
  kBaudB = 24,
  kComPortB = 25,
  kPortB = 26,
  kHold = 62,
  kInterval = 63,
};

constexpr int kParameterSlots = 64;

// The slots that hold one call or alias each (encoded as one address), in the order they are
// listed and encoded: MYCALL, MYALIAS to MYALIAS6, UIFLOOD, UITRACE.
inline constexpr std::array<int, 10> kAddressSlots = {
    kMyCall,      kMyAlias,     kMyAlias + 1, kMyAlias + 2, kMyAlias + 3,
    kMyAlias + 4, kMyAlias + 5, kMyAlias + 6, kUiFlood,     kUiTrace};
// The slots that hold a path (calls separated by commas), in the same order: the eight
// directions, then the beacon path BP.
inline constexpr std::array<int, 9> kPathSlots = {
    kUiNorth,     kUiNorth + 1, kUiNorth + 2, kUiNorth + 3,  kUiNorth + 4,
    kUiNorth + 5, kUiNorth + 6, kUiNorth + 7, kBeaconPath};

struct ParameterSlot {
  Bytes name;
  Bytes value;
};

struct ParameterTable {
  std::array<ParameterSlot, kParameterSlots> slots;

  Bytes& value(int slot) { return slots[slot].value; }
  const Bytes& value(int slot) const { return slots[slot].value; }
  const Bytes& name(int slot) const { return slots[slot].name; }
};

// MYCALL before SKYRELAY.INI sets it.
inline constexpr char kDefaultMyCall[] = "noclue-10";

// The fixed name of a slot ("MYCALL", ..., "PORTB", "HOLD", "B"); empty for a nameless one.
std::string_view SlotName(int slot);

// Gives slots 0-26, 62 and 63 their names, MYCALL its default "noclue-10", all else empty.
void InitParameterTable(ParameterTable& table);

// Every slot whose name equals `key` (same length, same bytes) takes `value`.
void AssignParameter(ParameterTable& table, const Bytes& key, const Bytes& value);

}  // namespace skyrelay::config
