// The tracker check between the repeat rules and the duplicate filter: frames to a GPS...
// destination are reported on the console, with their information field for those heard
// first-hand. The frame itself always goes on exactly as the rules built it.
#pragma once

#include <string_view>
#include <vector>

#include "ax25/heard_frame.h"
#include "util/bytes.h"

namespace skyrelay::repeater {

struct TrackerCheck {
  std::vector<Bytes> lines;  // console lines, in order (none for other destinations)
  Bytes frame;               // the frame to go on with: the one given, byte for byte
};

// `frame` is what the rules built from `heard`, `entry` the position they claimed,
// `firstHop` the station's last first-hop reading, `method` the GPSCOMPRESS text. The
// destination and the information field are the heard frame's: the rules change only the
// path.
TrackerCheck CheckTracker(Bytes frame, const ax25::HeardFrame& heard, int entry, bool firstHop,
                          std::string_view method);
// The same for a frame on its own (heard as it is sent).
TrackerCheck CheckTracker(Bytes frame, int entry, bool firstHop, std::string_view method);

}  // namespace skyrelay::repeater
