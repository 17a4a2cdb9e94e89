// Monitor text: the one-line text of a KISS frame, "SRC>DEST,DIGI*,DIGI/subport:info".
#pragma once

#include <string_view>

#include "util/bytes.h"

namespace skyrelay::ax25 {

// The MonitorText of `frame` (FEND to FEND): source>destination, each digipeater with "*"
// after a repeated one that is last or whose successor is not repeated, "/" and the high
// nibble of byte 2, ":" and the bytes after the first 03 F0 up to the last byte, one
// trailing CR removed.
// Never reads past the frame. A frame cut short inside its addresses gives what is there: a
// partial source or destination decodes the bytes it has, the digipeater walk stops at the
// first field that is not whole (a field whose successor is missing counts as last for the
// "*"), the sub-port is 0 when byte 2 is missing. Without an 03 F0 pair the information is
// empty and the text ends in ":".
Bytes FormatMonitorText(std::string_view frame);

// Position (1-based) of the first byte of the first 03 F0 pair, or 0 when there is none.
int FindUiPair(std::string_view frame);

}  // namespace skyrelay::ax25
