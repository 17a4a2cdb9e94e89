// TNC2 monitor text back to a frame: "SRC>DEST,DIGI*,DIGI/SUBPORT:info", as the station
// prints a frame it hears or sends, turned into the KissFrame bytes it stands for. Shared by
// the log report and the dry run; any text is accepted as input and none is read past.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "util/bytes.h"

namespace skyrelay::ax25 {

struct Tnc2Result {
  Bytes frame;                       // FEND, command byte, addresses, 03 F0, info, FEND
  std::optional<std::string> error;  // why the text is no monitor text; frame is empty then
};

// The KissFrame of `text`. The addresses end at the first ":"; "/N" (0 to 15) at their end
// is the KISS sub-port (high nibble of the command byte; 0 when absent); the information
// field is every byte after that ":", unchanged (none is added or removed). Each address is
// a call of up to six characters (0x21 to 0x7E but not ">", ",", ":" or "*"; shifted left
// one bit, blank-filled, not itself ending in "-" and digits) with an optional "-N" SSID,
// 0 to 15. An empty address is a blank
// field. A "*" marks its entry repeated, and with it the unmarked entries before it
// back to the start of the path, or back to the entry after the previous "*" (that one
// cannot be repeated, or the "*" would stand after it): WIDE1-1,WIDE2-1* has both H bits,
// A*,B,C* has A and C. The reserved bits are set, the end-of-address bit on the last
// address. FormatMonitorText of the result gives `text` back whenever the text is written as
// the station writes it: sub-port given, no "-0", no "*" on two entries in a row, no CR
// ending the information.
Tnc2Result FrameFromTnc2Text(std::string_view text);

// The frame of a text up to and including its 03 F0 pair (FEND, command byte, addresses),
// from `head`, the text before its first ":"; every error of FrameFromTnc2Text is one of the
// head. FrameFromTnc2Text is this with the information field and FEND after it, so a reader
// of many texts with the same addresses may keep the head and build each frame as
// head + info + FEND.
Tnc2Result FrameHeadFromTnc2Text(std::string_view head, size_t room = 0);

}  // namespace skyrelay::ax25
