#include "repeater/duplicates.h"

#include <cmath>
#include <limits>

#include "ax25/frame_layout.h"
#include "ax25/monitor.h"

namespace skyrelay::repeater {

namespace {

constexpr int kAddressesFrom = 3;
constexpr int kAddressesTo = 16;

// The hold time of a new entry: |HOLD| as a single-precision number, its fraction kept. A
// number beyond single range gives an infinite hold time, which never runs out.
float HoldTimeOf(double hold) {
  double magnitude = std::fabs(hold);
  if (magnitude > std::numeric_limits<float>::max()) return std::numeric_limits<float>::infinity();
  return static_cast<float>(magnitude);
}

}  // namespace

Bytes DuplicateKey(std::string_view frame) {
  const int length = static_cast<int>(frame.size());
  int pair = ax25::FindUiPair(frame);
  // Not a UI frame (the station never sends one): key on everything between the command byte
  // and the closing FEND, so that no two different frames are taken for one another.
  if (pair == 0) return Slice(frame, kAddressesFrom, length - 1);
  return Slice(frame, kAddressesFrom, kAddressesTo) + ax25::Information(frame, pair);
}

DuplicateFilter::DuplicateFilter(double hold, std::vector<DuplicateEntry> entries)
    : holdTime_(HoldTimeOf(hold)), records_(hold > 0), entries_(std::move(entries)) {}

std::optional<int64_t> DuplicateFilter::Held(std::string_view frame) const {
  if (entries_.empty()) return std::nullopt;  // nothing to match: no key to build
  Bytes key = DuplicateKey(frame);
  for (const DuplicateEntry& entry : entries_) {
    if (entry.key == key) return entry.sentAt;
  }
  return std::nullopt;
}

void DuplicateFilter::Record(std::string_view frame, int64_t now) {
  if (!records_) return;
  while (entries_.size() >= kCapacity) entries_.erase(entries_.begin());
  entries_.push_back(DuplicateEntry{DuplicateKey(frame), holdTime_, now});
}

bool DuplicateFilter::Admit(std::string_view frame, int64_t now) {
  if (Held(frame)) return false;
  Record(frame, now);
  return true;
}

void DuplicateFilter::Age() {
  for (DuplicateEntry& entry : entries_) {
    if (entry.holdTime > 0)
      entry.holdTime = static_cast<float>(static_cast<double>(entry.holdTime) - 1.0);
  }
  std::erase_if(entries_, [](const DuplicateEntry& entry) { return entry.holdTime <= 0; });
}

}  // namespace skyrelay::repeater
