// Compiled for size: this code runs at start-up or now and then, off the path a heard frame takes.
#include "config/protection_config.h"

#include <algorithm>
#include <optional>

#include "config/config_file.h"
#include "config/key_words.h"
#include "util/escape.h"

namespace skyrelay::config {

namespace {

using repeater::HopAction;
using repeater::RateLimit;

std::optional<RateLimit> Rate(std::string_view value, int most) {
  std::vector<Bytes> words = Words(value);
  if (words.size() != 2) return std::nullopt;
  std::optional<int> count = Whole(words[0], 1, most);
  std::optional<int> seconds = Whole(words[1], 1, 3600);
  if (!count || !seconds) return std::nullopt;
  return RateLimit{*count, *seconds};
}

std::optional<HopAction> Action(std::string_view value) {
  std::vector<Bytes> words = Words(value);
  if (words.size() != 1) return std::nullopt;
  if (words[0] == "TRAP") return HopAction::kTrap;
  if (words[0] == "DROP") return HopAction::kDrop;
  if (words[0] == "CLAMP") return HopAction::kClamp;
  return std::nullopt;
}

std::optional<bool> OnOff(std::string_view value) {
  std::vector<Bytes> words = Words(value);
  if (words.size() != 1) return std::nullopt;
  if (words[0] == "ON") return true;
  if (words[0] == "OFF") return false;
  return std::nullopt;
}

std::optional<int> One(std::string_view value, int low, int high) {
  std::vector<Bytes> words = Words(value);
  if (words.size() != 1) return std::nullopt;
  return Whole(words[0], low, high);
}

const ProtectionKey* KeyNamed(std::string_view name) {
  for (const ProtectionKey& k : kProtectionKeys) {
    if (k.name == name) return &k;
  }
  return nullptr;
}

}  // namespace

namespace protection_keys {

bool TakeHopLimit(std::string_view value, repeater::ProtectionSettings& s) {
  std::optional<int> n = One(value, 1, 7);
  if (n) s.hopLimit = n;
  return n.has_value();
}

bool TakeHopAction(std::string_view value, repeater::ProtectionSettings& s) {
  std::optional<HopAction> a = Action(value);
  if (a) s.hopAction = *a;
  return a.has_value();
}

bool TakeSourceRate(std::string_view value, repeater::ProtectionSettings& s) {
  std::optional<RateLimit> r = Rate(value, 100);
  if (r) s.sourceRate = r;
  return r.has_value();
}

bool TakeStationRate(std::string_view value, repeater::ProtectionSettings& s) {
  std::optional<RateLimit> r = Rate(value, 1000);
  if (r) s.stationRate = r;
  return r.has_value();
}

bool TakeDirectOnly(std::string_view value, repeater::ProtectionSettings& s) {
  std::optional<bool> on = OnOff(value);
  if (on) s.directOnly = *on;
  return on.has_value();
}

bool TakeViscous(std::string_view value, repeater::ProtectionSettings& s) {
  std::optional<int> n = One(value, 1, 60);
  if (n) s.viscousSeconds = n;
  return n.has_value();
}

}  // namespace protection_keys

ProtectionReading ReadProtection(const std::vector<Bytes>& lines) {
  ProtectionReading out;
  repeater::ProtectionSettings& s = out.settings;
  // The line of each key that was taken, so that a later bad line of the same key leaves the
  // earlier good value in force and HOPACTION can be judged against HOPLIMIT at the end.
  std::optional<IgnoredKey> action;
  for (size_t i = 0; i < lines.size(); ++i) {
    auto [key, value] = SplitKeyValue(lines[i]);
    // A key alone on its line ("DIRECTONLY") has no value to take.
    if (key.empty() && KeyNamed(UpperAscii(lines[i]))) key = UpperAscii(lines[i]);
    const ProtectionKey* k = KeyNamed(key);
    if (!k) continue;
    if (!k->take(value, s)) {
      out.ignored.push_back(IgnoredKey{i + 1, key, value, std::string(k->takes), {}});
    } else if (k->take == protection_keys::TakeHopAction) {
      action = IgnoredKey{i + 1, key, value, std::string(k->takes), {}};
    }
  }
  // An action without a limit to act on contradicts itself: it is ignored and said.
  if (action && !s.hopLimit) {
    out.ignored.push_back(*action);
    s.hopAction = HopAction::kTrap;
    std::stable_sort(out.ignored.begin(), out.ignored.end(),
                     [](const IgnoredKey& a, const IgnoredKey& b) { return a.line < b.line; });
  }
  return out;
}

std::string IgnoredKeyText(const IgnoredKey& ignored) {
  return "SKYRELAY.INI line " + std::to_string(ignored.line) + ": " + util::Escaped(ignored.key) +
         " " + util::Escaped(ignored.value) + " ignored: " + util::Escaped(ignored.key) +
         " takes " + ignored.takes;
}

}  // namespace skyrelay::config
