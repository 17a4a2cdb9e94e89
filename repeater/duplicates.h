// Duplicate suppression in front of the fan-out: a frame whose key was sent within the hold
// time is dropped; otherwise its key is recorded (when HOLD is above 0) and it is sent. The
// table is aged once per timer tick.
#pragma once

#include <string_view>

#include "util/bytes.h"

namespace skyrelay::app {
struct Station;
}

namespace skyrelay::repeater {

// Bytes 3-16 (destination and source, SSID bytes as they stand) and the information field
// without its last byte: bytes k+2 to L-2, k the first 03 F0 pair. The path is left out, so a
// frame heard through other digipeaters has the same key. Never reads outside the frame: an
// empty information field adds nothing; a frame without the pair keys on bytes 3 to L-1.
Bytes DuplicateKey(std::string_view frame);
// Checks WorkFrame against the table: a duplicate is dropped silently; otherwise, when HOLD
// reads above 0, its key is recorded with |HOLD| as hold time (a full table first drops its
// oldest entry), and FanOutFrame sends it.
void SendUnlessDuplicate(app::Station& st);
// Once per tick: lowers every positive hold time by 1, removes the entries now at exactly 0.
void AgeDuplicateTable(app::Station& st);
// Removes entry `i` (1-based), closing the gap; nothing when `i` is not an entry.
void RemoveDuplicateEntry(app::Station& st, int i);

}  // namespace skyrelay::repeater
