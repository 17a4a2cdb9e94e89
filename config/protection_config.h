// The channel-protection keys of SKYRELAY.INI. They live outside the parameter table: their
// lines are read and echoed like every line, and these keys are picked out of them (the last
// line with a key wins). A value that is out of range, not a number or contradicts another
// key is ignored, and said: the station runs without that protection.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "repeater/protection.h"
#include "util/bytes.h"

namespace skyrelay::config {

// Each key's reader: sets its setting from the value and returns true, or leaves the
// settings as they are and returns false for a value the key does not take.
namespace protection_keys {
bool TakeHopLimit(std::string_view value, repeater::ProtectionSettings& s);
bool TakeHopAction(std::string_view value, repeater::ProtectionSettings& s);
bool TakeSourceRate(std::string_view value, repeater::ProtectionSettings& s);
bool TakeStationRate(std::string_view value, repeater::ProtectionSettings& s);
bool TakeDirectOnly(std::string_view value, repeater::ProtectionSettings& s);
bool TakeViscous(std::string_view value, repeater::ProtectionSettings& s);
}  // namespace protection_keys

// The keys, what each takes, as the messages say it, and its reader. A new key is one row.
struct ProtectionKey {
  std::string_view name;
  std::string_view takes;
  bool (*take)(std::string_view value, repeater::ProtectionSettings& s);
};
inline constexpr ProtectionKey kProtectionKeys[] = {
    {"HOPLIMIT", "a whole number of hops from 1 to 7", protection_keys::TakeHopLimit},
    {"HOPACTION", "TRAP, DROP or CLAMP, with a HOPLIMIT line", protection_keys::TakeHopAction},
    {"SRCRATE", "a count of repeats from 1 to 100 and a window of 1 to 3600 seconds (SRCRATE 3 30)",
     protection_keys::TakeSourceRate},
    {"RATE", "a count of repeats from 1 to 1000 and a window of 1 to 3600 seconds (RATE 60 60)",
     protection_keys::TakeStationRate},
    {"DIRECTONLY", "ON or OFF", protection_keys::TakeDirectOnly},
    {"VISCOUS", "a whole number of seconds from 1 to 60", protection_keys::TakeViscous},
};

// A protection line whose value the station does not take.
struct IgnoredKey {
  size_t line = 0;  // 1-based, among the file's lines
  Bytes key;
  Bytes value;      // as read (upper-cased)
  std::string takes;
  // What the station does without the line, as the check says it; empty: it runs without
  // the protection.
  std::string without;
};

struct ProtectionReading {
  repeater::ProtectionSettings settings;
  std::vector<IgnoredKey> ignored;  // in the order of the file
};

// Picks the protection keys out of the file's lines (as SplitConfigLines gives them).
ProtectionReading ReadProtection(const std::vector<Bytes>& lines);

// "SKYRELAY.INI line 4: HOPLIMIT 9 ignored: HOPLIMIT takes a whole number of hops from 1 to
// 7", the operator's bytes escaped.
std::string IgnoredKeyText(const IgnoredKey& ignored);

}  // namespace skyrelay::config
