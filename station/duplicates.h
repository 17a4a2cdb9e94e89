// Duplicate suppression in front of the fan-out: a frame whose key was sent within the hold
// time is dropped; otherwise its key is recorded (when HOLD is above 0) and it is sent.
#pragma once

#include <string_view>

#include "ax25/bytes.h"

namespace skyrelay::control {
struct Station;
}

namespace skyrelay::station {

// Bytes 3-16 (destination and source) and the information field without its last byte.
Bytes DuplicateKey(std::string_view frame);
// Checks WorkFrame against the table; records and calls FanOutFrame unless a duplicate.
void SendUnlessDuplicate(control::Station& st);
// Once per tick: lowers every positive hold time by 1, removes the entries now at exactly 0.
void AgeDuplicateTable(control::Station& st);
// Removes entry `i` (1-based), closing the gap.
void RemoveDuplicateEntry(control::Station& st, int i);

}  // namespace skyrelay::station
