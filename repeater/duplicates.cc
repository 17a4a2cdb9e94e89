#include "repeater/duplicates.h"

#include <cmath>
#include <limits>

#include "ax25/heard_frame.h"
#include "ax25/monitor.h"

namespace skyrelay::repeater {

namespace {

// The hold time of a new entry: |HOLD| as a single-precision number, its fraction kept. A
// number beyond single range gives an infinite hold time, which never runs out.
float HoldTimeOf(double hold) {
  double magnitude = std::fabs(hold);
  if (magnitude > std::numeric_limits<float>::max()) return std::numeric_limits<float>::infinity();
  return static_cast<float>(magnitude);
}

}  // namespace

Bytes DuplicateKey(std::string_view frame) {
  return ax25::KeyOf(frame, ax25::FindUiPair(frame)).ToBytes();
}

DuplicateFilter::DuplicateFilter(double hold, std::vector<DuplicateEntry> entries)
    : holdTime_(HoldTimeOf(hold)), records_(hold > 0), entries_(std::move(entries)) {}

std::optional<int64_t> DuplicateFilter::Held(std::string_view frame) const {
  if (entries_.empty()) return std::nullopt;  // nothing to match: no key to build
  return HeldKey(ax25::KeyOf(frame, ax25::FindUiPair(frame)));
}

std::optional<int64_t> DuplicateFilter::HeldKey(const ax25::FrameKey& key) const {
  for (const DuplicateEntry& entry : entries_) {
    if (key.Matches(entry.key)) return entry.sentAt;
  }
  return std::nullopt;
}

void DuplicateFilter::Record(std::string_view frame, int64_t now) {
  if (records_) RecordKey(ax25::KeyOf(frame, ax25::FindUiPair(frame)), now);
}

void DuplicateFilter::RecordKey(const ax25::FrameKey& key, int64_t now) {
  if (!records_) return;
  while (entries_.size() >= kCapacity) entries_.erase(entries_.begin());
  entries_.push_back(DuplicateEntry{key.ToBytes(), holdTime_, now});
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
