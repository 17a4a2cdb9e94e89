// The tracker check between the repeat rules and the duplicate filter: frames to a GPS...
// destination are reported on the console, with their information field for those heard
// first-hand. The frame itself always goes on exactly as the rules built it.
#pragma once

#include <string_view>
#include <vector>

#include "util/bytes.h"

namespace skyrelay::repeater {

struct TrackerCheck {
  std::vector<Bytes> lines;  // console lines, in order (none for other destinations)
  Bytes frame;               // the frame to go on with: the one given, byte for byte
};

// `frame` is what the rules built, `entry` the position they claimed, `firstHop` the
// station's last first-hop reading, `method` the GPSCOMPRESS text.
TrackerCheck CheckTracker(Bytes frame, int entry, bool firstHop, std::string_view method);

}  // namespace skyrelay::repeater
