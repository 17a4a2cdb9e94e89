// The digipeater engine's record of the path entry under examination, and the first-hop flag
// the tracker check reads. Overwritten for every frame except firstHop.
#pragma once

#include <cstdint>

#include "util/bytes.h"

namespace skyrelay::repeater {

struct HopContext {
  int16_t subPort = 0;        // (byte 2 AND 0xF0) / 16
  int16_t infoPosition = 0;   // position of the first 03 F0 pair + 2
  int entryPosition = 0;      // first byte of the examined entry (17, 24, 31, ...)
  Bytes entry;                // the 7 bytes at entryPosition, as received
  int16_t ssidByte = 0;       // the entry's SSID byte; rules overwrite it with the one they build
  int16_t firstHop = 0;       // written only by the flood and trace rule; kept between frames
};

}  // namespace skyrelay::repeater
