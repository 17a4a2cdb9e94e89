// Channel protection: the operator's limits on what the station repeats, each off unless
// SKYRELAY.INI switches it on. The settings, the hop-limit rewrite of a flood or trace claim,
// and the two bounded tables the limits keep: the repeats sent per source and in all (for the
// rate limits) and the repeats held for the viscous delay. Deciding only reads the tables;
// the Station changes them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "repeater/rules.h"
#include "util/bytes.h"

namespace skyrelay::repeater {

// What happens to a flood or trace entry that asks for more hops than the limit.
enum class HopAction {
  kTrap,   // the own call takes its place, marked used: heard locally, goes no further
  kDrop,   // not repeated
  kClamp,  // its hop number and hops left lowered to the limit, then repeated as usual
};

// At most `count` repeats in any `seconds` seconds.
struct RateLimit {
  int count = 0;
  int seconds = 0;
  friend bool operator==(const RateLimit&, const RateLimit&) = default;
};

struct ProtectionSettings {
  std::optional<int> hopLimit;  // HOPLIMIT, 1 to 7 hops
  HopAction hopAction = HopAction::kTrap;  // HOPACTION
  std::optional<RateLimit> sourceRate;   // SRCRATE: per source call
  std::optional<RateLimit> stationRate;  // RATE: the whole station
  bool directOnly = false;               // DIRECTONLY ON
  std::optional<int> viscousSeconds;     // VISCOUS, 1 to 60 seconds
  friend bool operator==(const ProtectionSettings&, const ProtectionSettings&) = default;
};

// A flood or trace claim measured against the hop limit.
struct HopCheck {
  enum class Outcome { kWithin, kTrapped, kDropped, kClamped };
  Outcome outcome = Outcome::kWithin;
  std::optional<Repeat> repeat;  // kTrapped, kClamped: the repeat that replaces the claim
};

// `repeat` is the claim the rules made on `frame`. Over the limit when the number after the
// alias's prefix or the hops left exceed it (WIDE7-7, WIDE2-7, RPT*,WIDE7-6 with limit 2).
// Trapped: WIDE7-7 becomes OWN* (its end-of-address bit kept), the entries after it stay as
// they are. Clamped: WIDE7-7 is read as WIDE2-2 and handed to the rules again, so it goes out
// as OWN*,WIDE2-1. Other claims are always within.
HopCheck CheckHopLimit(const RepeatRules& rules, const ax25::HeardFrame& frame,
                       const Repeat& repeat, int limit, HopAction action);

// The source as the rate limit counts it (see ax25::SourceOf).
using ax25::SourceOf;

// The repeats sent within the rate windows: one list of send times per source, in a table of
// at most kSources sources, and one list for the whole station. Each list keeps only the
// times inside its window and never more than its limit's count. A new source in a full
// table takes the place of the one whose last repeat is the oldest: that source's count
// starts again from 0, so beyond kSources sources sending within one window, the per-source
// limit can let one of them through early.
class RepeatCounts {
 public:
  static constexpr size_t kSources = 128;

  RepeatCounts(std::optional<RateLimit> source = std::nullopt,
               std::optional<RateLimit> station = std::nullopt);

  // The repeats of `source` (SourceOf) and of the whole station sent in the window ending at
  // `nowMillis`: times t with nowMillis - t below the window's length.
  size_t SentBy(std::string_view source, int64_t nowMillis) const;
  size_t SentInAll(int64_t nowMillis) const;
  // One repeat of `source` sent at `nowMillis`.
  void Record(std::string_view source, int64_t nowMillis);

  size_t sources() const { return sources_.size(); }
  // The most send times any list holds.
  size_t longestList() const;

 private:
  struct Source {
    Bytes call;
    std::vector<int64_t> times;  // oldest first
  };
  static void Prune(std::vector<int64_t>& times, const RateLimit& limit, int64_t nowMillis);

  std::optional<RateLimit> sourceLimit_;
  std::optional<RateLimit> stationLimit_;
  std::vector<Source> sources_;
  std::vector<int64_t> all_;
};

// A repeat held for the viscous delay.
struct HeldRepeat {
  Bytes key;         // DuplicateKey of the frame
  Bytes frame;       // what goes out when the hold ends
  Bytes heard;       // the frame as it was heard
  Bytes source;      // SourceOf the frame
  int port = 0;      // the link it was heard on
  int64_t untilMillis = 0;  // monotonic: when the hold ends
  // Heard repeated by another station during the hold: it is not sent, and stays until the
  // hold would have ended so that later copies are dropped too.
  bool dropped = false;
};

// At most kCapacity held repeats, in order of holding.
class ViscousHold {
 public:
  static constexpr size_t kCapacity = 64;

  // The entry for `key`, or nothing.
  const HeldRepeat* Find(const ax25::FrameKey& key) const;
  bool Full() const { return held_.size() >= kCapacity; }
  // Held and not dropped: of one source, and in all.
  size_t PendingFrom(std::string_view source) const;
  size_t Pending() const;

  // Holds a repeat; nothing when the table is full or the key is already held.
  void Hold(HeldRepeat repeat);
  // Marks the entry for `key` as dropped.
  void Drop(const ax25::FrameKey& key);
  // Takes the entries whose hold has ended at `nowMillis`, in order of holding; the dropped
  // ones are removed without being returned.
  std::vector<HeldRepeat> TakeDue(int64_t nowMillis);

  const std::vector<HeldRepeat>& held() const { return held_; }

 private:
  std::vector<HeldRepeat> held_;
};

// What the limits keep between frames: the Station owns one, the dry run another.
struct ProtectionState {
  RepeatCounts counts;
  ViscousHold held;
};

}  // namespace skyrelay::repeater
