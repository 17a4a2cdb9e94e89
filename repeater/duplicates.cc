#include "repeater/duplicates.h"

#include <cmath>
#include <limits>
#include <vector>

#include "ax25/monitor.h"
#include "util/number.h"
#include "config/parameter_table.h"
#include "app/station.h"
#include "link/fanout.h"

namespace skyrelay::repeater {

namespace {

constexpr int kAddressesFrom = 3;
constexpr int kAddressesTo = 16;

int Count(const app::Station& st) { return static_cast<int>(st.duplicates.entries.size()); }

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
  // Not a UI frame (callers never send one): key on everything between the command byte and
  // the closing FEND, so that no two different frames are taken for one another.
  if (pair == 0) return Slice(frame, kAddressesFrom, length - 1);
  // The information field without its last byte: with an information field of one byte or
  // none (03 F0 right before the closing FEND) this part is empty. The two bytes left out
  // are the closing FEND and the last information byte (the CR of most beacons).
  return Slice(frame, kAddressesFrom, kAddressesTo) + Slice(frame, pair + 2, length - 2);
}

void SendUnlessDuplicate(app::Station& st) {
  Bytes key = DuplicateKey(st.workFrame);
  for (const DuplicateEntry& entry : st.duplicates.entries) {
    // A repeat is dropped without a word and does not renew the hold time.
    if (entry.key == key) return;
  }
  // HOLD is read afresh for every frame.
  double hold = util::ReadNumber(st.parameters.value(config::kHold));
  if (hold > 0) {
    // A full table must not stop the station sending: the oldest key gives way, it is the
    // one nearest to running out.
    while (Count(st) >= kDuplicateCapacity) RemoveDuplicateEntry(st, 1);
    st.duplicates.entries.push_back(DuplicateEntry{std::move(key), HoldTimeOf(hold)});
  }
  link::FanOutFrame(st);
}

void AgeDuplicateTable(app::Station& st) {
  std::vector<DuplicateEntry>& entries = st.duplicates.entries;
  for (DuplicateEntry& entry : entries) {
    // A hold time with a fraction (HOLD 2.5) steps past 0 and stays below it, never removed.
    if (entry.holdTime > 0)
      entry.holdTime = static_cast<float>(static_cast<double>(entry.holdTime) - 1.0);
  }
  // The entries at exactly 0 have run out; the others keep their order.
  std::erase_if(entries, [](const DuplicateEntry& entry) { return entry.holdTime == 0; });
}

void RemoveDuplicateEntry(app::Station& st, int i) {
  if (i < 1 || i > Count(st)) return;
  st.duplicates.entries.erase(st.duplicates.entries.begin() + (i - 1));
}

}  // namespace skyrelay::repeater
