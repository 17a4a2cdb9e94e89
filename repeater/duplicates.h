// Duplicate suppression in front of the fan-out: a frame whose key was sent within the hold
// time is dropped. The filter owns its table of at most 60 keys, in order of insertion, and is
// aged once per timer tick (the hold time counts ticks, not clock time).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "ax25/heard_frame.h"
#include "util/bytes.h"

namespace skyrelay::repeater {

// Bytes 3-16 (destination and source, SSID bytes as they stand) and the whole information
// field. The path is left out, so a frame heard through other digipeaters has the same key;
// every information byte counts, so messages and acks that differ only in their last
// characters (":KD0XYZ   :ack3", ":KD0XYZ   :ack4") are different frames. Never reads outside
// the frame: a frame without an 03 F0 pair keys on bytes 3 to L-1.
Bytes DuplicateKey(std::string_view frame);

struct DuplicateEntry {
  Bytes key;
  float holdTime = 0;
  int64_t sentAt = 0;  // when the key was recorded, as the caller's clock gave it
  friend bool operator==(const DuplicateEntry&, const DuplicateEntry&) = default;
};

class DuplicateFilter {
 public:
  static constexpr size_t kCapacity = 60;

  // `hold` is the HOLD setting as read: above 0 records sent keys for |hold| ticks (beyond
  // single range for ever), otherwise nothing is recorded and nothing is ever dropped.
  // `entries` restores a table (a test or a check tool may start from one).
  explicit DuplicateFilter(double hold = 0, std::vector<DuplicateEntry> entries = {});

  // True when `frame` is to be sent; its key is then recorded (a full table first drops its
  // oldest entry, the one nearest to running out). A dropped repeat does not renew its entry.
  bool Admit(std::string_view frame, int64_t now = 0);
  // The two halves of Admit, for a caller that decides first and acts after. Held: the
  // remembered entry's `sentAt` when `frame`'s key is in the table, else nothing.
  std::optional<int64_t> Held(std::string_view frame) const;
  // Records `frame`'s key as sent at `now` (nothing without a hold time).
  void Record(std::string_view frame, int64_t now);
  // The same for a key already built (a heard frame's view carries its key).
  std::optional<int64_t> HeldKey(const ax25::FrameKey& key) const;
  void RecordKey(const ax25::FrameKey& key, int64_t now);
  // Once per tick: lowers every positive hold time by 1 and removes the entries now at 0 or
  // below. A hold time with a fraction steps past 0 and goes with that step (HOLD 2.5 blocks
  // for three agings); a whole number H goes with the H-th aging.
  void Age();

  const std::vector<DuplicateEntry>& entries() const { return entries_; }

 private:
  float holdTime_;
  bool records_;
  std::vector<DuplicateEntry> entries_;
};

}  // namespace skyrelay::repeater
