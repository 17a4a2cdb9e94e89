#include "repeater/protection.h"

#include <algorithm>

#include "ax25/address.h"
#include "ax25/frame_layout.h"

namespace skyrelay::repeater {

namespace {


constexpr int64_t kMillisPerSecond = 1000;

// The frame with the entry at `position` lowered: when `hops` is given, its call bytes after
// the prefix become that number and blanks; its SSID (the hops left) becomes `left`.
// Everything else stays as received.
Bytes Lowered(std::string_view frame, int position, int prefixLength, std::optional<long> hops,
              int left) {
  Bytes entry = Slice(frame, position, position + 5);
  if (hops) {
    const Bytes digits = std::to_string(*hops);
    for (int i = prefixLength + 1; i <= 6; ++i) {
      const size_t d = static_cast<size_t>(i - prefixLength - 1);
      const char c = d < digits.size() ? digits[d] : ' ';
      entry[static_cast<size_t>(i - 1)] = static_cast<char>(static_cast<uint8_t>(c) << 1);
    }
  }
  const int ssidByte = At(frame, position + 6);
  entry.push_back(static_cast<char>((ssidByte & ~ax25::kSsidMask) | (left * 2)));
  return ax25::SpliceFrame(frame, position - 1, entry, position + 7);
}

}  // namespace

HopCheck CheckHopLimit(const RepeatRules& rules, const ax25::HeardFrame& heard,
                       const Repeat& repeat, int limit, HopAction action) {
  const std::string_view frame = heard.bytes;
  if (repeat.rule != Rule::kFlood && repeat.rule != Rule::kTrace) return {};
  if (repeat.hopDigits <= limit && repeat.hopsLeft <= limit) return {};
  switch (action) {
    case HopAction::kDrop:
      return {HopCheck::Outcome::kDropped, std::nullopt};
    case HopAction::kTrap: {
      Repeat trapped = repeat;
      const int p = repeat.entry;
      trapped.frame = ax25::SpliceFrame(frame, p - 1,
                                        OwnEntry(rules.ownCall(), At(frame, p + 6) & ax25::kEndBit),
                                        p + 7);
      return {HopCheck::Outcome::kTrapped, std::move(trapped)};
    }
    case HopAction::kClamp:
      break;
  }
  // The prefix is kept, so the rules claim the lowered entry through the same alias; only
  // a hop number above the limit is rewritten (WIDE2-7 stays WIDE2 with two hops left).
  Bytes lowered =
      Lowered(frame, repeat.entry, repeat.prefixLength,
              repeat.hopDigits > limit ? std::optional<long>(limit) : std::nullopt,
              std::min(repeat.hopsLeft, limit));
  std::optional<Repeat> again = Digipeat(rules, lowered);
  if (!again) return {HopCheck::Outcome::kDropped, std::nullopt};  // cannot happen: same prefix
  return {HopCheck::Outcome::kClamped, std::move(again)};
}

RepeatCounts::RepeatCounts(std::optional<RateLimit> source, std::optional<RateLimit> station)
    : sourceLimit_(source), stationLimit_(station) {}

void RepeatCounts::Prune(std::vector<int64_t>& times, const RateLimit& limit, int64_t nowMillis) {
  const int64_t window = static_cast<int64_t>(limit.seconds) * kMillisPerSecond;
  std::erase_if(times, [&](int64_t t) { return nowMillis - t >= window; });
}

size_t RepeatCounts::SentBy(std::string_view source, int64_t nowMillis) const {
  if (!sourceLimit_) return 0;
  const int64_t window = static_cast<int64_t>(sourceLimit_->seconds) * kMillisPerSecond;
  for (const Source& s : sources_) {
    if (s.call != source) continue;
    return static_cast<size_t>(
        std::count_if(s.times.begin(), s.times.end(), [&](int64_t t) { return nowMillis - t < window; }));
  }
  return 0;
}

size_t RepeatCounts::SentInAll(int64_t nowMillis) const {
  if (!stationLimit_) return 0;
  const int64_t window = static_cast<int64_t>(stationLimit_->seconds) * kMillisPerSecond;
  return static_cast<size_t>(
      std::count_if(all_.begin(), all_.end(), [&](int64_t t) { return nowMillis - t < window; }));
}

void RepeatCounts::Record(std::string_view source, int64_t nowMillis) {
  if (stationLimit_) {
    Prune(all_, *stationLimit_, nowMillis);
    all_.push_back(nowMillis);
    // A list never holds more than its count: the oldest time goes first.
    if (all_.size() > static_cast<size_t>(stationLimit_->count)) all_.erase(all_.begin());
  }
  if (!sourceLimit_) return;
  for (Source& s : sources_) Prune(s.times, *sourceLimit_, nowMillis);
  std::erase_if(sources_, [](const Source& s) { return s.times.empty(); });
  auto it = std::find_if(sources_.begin(), sources_.end(),
                         [&](const Source& s) { return s.call == source; });
  if (it == sources_.end()) {
    if (sources_.size() >= kSources) {
      // The source whose last repeat is the oldest makes room.
      sources_.erase(std::min_element(sources_.begin(), sources_.end(),
                                      [](const Source& a, const Source& b) {
                                        return a.times.back() < b.times.back();
                                      }));
    }
    sources_.push_back(Source{Bytes(source), {}});
    it = sources_.end() - 1;
  }
  it->times.push_back(nowMillis);
  if (it->times.size() > static_cast<size_t>(sourceLimit_->count)) it->times.erase(it->times.begin());
}

size_t RepeatCounts::longestList() const {
  size_t longest = all_.size();
  for (const Source& s : sources_) longest = std::max(longest, s.times.size());
  return longest;
}

const HeldRepeat* ViscousHold::Find(const ax25::FrameKey& key) const {
  for (const HeldRepeat& h : held_) {
    if (key.Matches(h.key)) return &h;
  }
  return nullptr;
}

size_t ViscousHold::PendingFrom(std::string_view source) const {
  return static_cast<size_t>(std::count_if(held_.begin(), held_.end(), [&](const HeldRepeat& h) {
    return !h.dropped && h.source == source;
  }));
}

size_t ViscousHold::Pending() const {
  return static_cast<size_t>(
      std::count_if(held_.begin(), held_.end(), [](const HeldRepeat& h) { return !h.dropped; }));
}

void ViscousHold::Hold(HeldRepeat repeat) {
  if (Full() || Find(ax25::FrameKey{repeat.key, {}})) return;
  held_.push_back(std::move(repeat));
}

void ViscousHold::Drop(const ax25::FrameKey& key) {
  for (HeldRepeat& h : held_) {
    if (key.Matches(h.key)) h.dropped = true;
  }
}

std::vector<HeldRepeat> ViscousHold::TakeDue(int64_t nowMillis) {
  std::vector<HeldRepeat> due;
  std::vector<HeldRepeat> kept;
  for (HeldRepeat& h : held_) {
    if (h.untilMillis > nowMillis) {
      kept.push_back(std::move(h));
    } else if (!h.dropped) {
      due.push_back(std::move(h));
    }
  }
  held_ = std::move(kept);
  return due;
}

}  // namespace skyrelay::repeater
