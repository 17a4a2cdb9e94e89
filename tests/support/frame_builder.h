// Test frames written as monitor-like text: "SRC>DEST,DIGI1*,DIGI2/0:info" becomes the KISS
// frame FEND, command byte, address fields, 03 F0, info, FEND. Calls are encoded here with a
// small encoder of its own, so tests do not depend on the station's encoder.
#pragma once

#include <string>
#include <string_view>

#include "util/bytes.h"

namespace skyrelay::testing {

// One 7-byte address field from "CALL" or "CALL-SSID" (SSID 0 to 15): call bytes shifted
// left, filled with shifted blanks; SSID byte 0x60 | SSID*2, plus 0x80 when `repeated` and
// 0x01 when `last`. An empty call gives six shifted blanks. Throws std::invalid_argument
// for a call longer than six characters or a bad SSID.
Bytes Address(std::string_view call, bool repeated = false, bool last = false);

// A comma-separated path encoded as the station keeps its directional paths: one field per
// item, none repeated, the end-of-address bit on the last one.
Bytes EncodedPath(std::string_view path);

// The KISS frame of `text`: "SRC>DEST[,DIGI[*]]...[/SUBPORT]:INFO". A "*" marks that entry
// (and only that entry) as repeated; the end-of-address bit goes on the last address (the
// source when there are no digipeaters); SUBPORT (0 to 15, default 0) goes into the high
// nibble of the command byte; INFO is taken byte for byte up to the end of `text` (no CR is
// added). An empty digipeater item is a field of six blanks. Throws std::invalid_argument
// on text it cannot read.
Bytes KissFrame(std::string_view text);

// The frame's addresses as "SRC>DEST,DIGI*,DIGI/SUBPORT:INFO" with a "*" after every entry
// whose H bit is set (not only the last of a run), the information field whole, and any
// reserved-bit or end-bit oddity shown as "{xx}" after the entry. For failure messages and
// table comparisons; never reads past the frame.
std::string ExplicitText(std::string_view frame);

}  // namespace skyrelay::testing
