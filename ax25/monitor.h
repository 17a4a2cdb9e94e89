// Monitor text: the one-line text of a KISS frame, "SRC>DEST,DIGI*,DIGI/subport:info".
#pragma once

#include <string_view>

#include "ax25/bytes.h"

namespace skyrelay::ax25 {

// The MonitorText of `frame` (FEND to FEND). Never reads past the frame; a frame whose
// address sequence runs past its end still gives a well-defined text.
Bytes FormatMonitorText(std::string_view frame);

// Position (1-based) of the first byte of the first 03 F0 pair, or 0 when there is none.
int FindUiPair(std::string_view frame);

}  // namespace skyrelay::ax25
