// Monitor text: the one-line text of a KISS frame, "SRC>DEST,DIGI*,DIGI/subport:info".
#pragma once

#include <string_view>
#include <vector>

#include "ax25/heard_frame.h"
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
// The same from the frame's view.
Bytes FormatMonitorText(const HeardFrame& frame);
// The same appended to `text` (a console line's prefix, say), with no string of its own.
void AppendMonitorText(Bytes& text, std::string_view frame);

// The addresses of `frame` as its monitor text writes them, everything before the "/" of the
// sub-port: "N1ABC-7>APRS,RPT1,RPT2*,WIDE2-1". Cut short as FormatMonitorText cuts it.
Bytes MonitorAddresses(std::string_view frame);

// The source of `frame` as its monitor text begins ("N1ABC-7"); what bytes 10 to 16 hold of
// it when the frame is cut short.
Bytes MonitorSource(std::string_view frame);
// The digipeater path of `frame` as heard, one text per entry in the order of the frame,
// walked as the monitor text walks it: each entry as the monitor text writes it, with "*"
// after every entry whose own H bit is set ("RPT1*", "RPT2*", "WIDE2-1"), where the monitor
// text marks only the last of a run (RPT1,RPT2*,WIDE2-1). Empty when there is no path.
std::vector<Bytes> HeardPath(std::string_view frame);
std::vector<Bytes> HeardPath(const HeardFrame& frame);

// Monitor text in the form written to a TNC-mode link, where a terminal or a TNC in converse
// mode reads it: every byte such a peer acts on, 0x00-0x1B (Ctrl-C, ESC, CR, LF ...) and the
// C1 controls 0x80-0x9F, becomes "<0xnn>" (two lower-case hex digits, as TNC2-style monitor
// output writes them). The Mic-E bytes 0x1C-0x1F and 0x7F, which position reports carry,
// and every other byte stay as they are.
Bytes TncSafeText(std::string_view text);

// Position (1-based) of the first byte of the first 03 F0 pair, or 0 when there is none.
int FindUiPair(std::string_view frame);

}  // namespace skyrelay::ax25
