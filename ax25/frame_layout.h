// Where things stand in a KISS frame as the station holds it (FEND, command byte, then the
// AX.25 fields; positions 1-based): the path entries, the KISS sub-port, the information field,
// the one way frames are cut and joined, and the KISS set-up frames.
#pragma once

#include <array>
#include <string_view>

#include "util/bytes.h"

namespace skyrelay::ax25 {

// The source's SSID byte, then 7-byte path entries from position 17.
constexpr int kSourceSsidByte = 16;
constexpr int kFirstEntry = 17;
constexpr int kEntryLength = 7;

// KISS sub-ports 0 to 15, named by the high nibble of the command byte.
constexpr int kSubPorts = 16;

// The KISS set-up a TNC gets when its link opens, sub-port 0 only (high nibble 0): TXDELAY
// 50 x 10 ms, persistence 63 (p = 0.25), SLOTTIME 10 x 10 ms.
inline constexpr std::array<std::string_view, 3> kKissSetupFrames = {
    std::string_view("\xC0\x01\x32\xC0", 4), std::string_view("\xC0\x02\x3F\xC0", 4),
    std::string_view("\xC0\x03\x0A\xC0", 4)};

// The sub-port mask (PORTA / PORTB as read): character p + 1 speaks for sub-port p.
// Transmits on p: the character is above "1" ("2" to "9", letters, ...); "0", "1", blanks
// and an absent character do not send. "1" is a sub-port reported but never sent on.
bool TransmitsOn(std::string_view mask, int subPort);
// Reported in the identification: every sub-port whose character is not "0", so a short
// mask (or TNC) reports the positions past its end.
bool ReportsOn(std::string_view mask, int subPort);

// The sub-port of a frame's command byte (byte 2); 0 when the frame has no byte 2.
int SubPortOf(std::string_view frame);

// The head of a frame the station originates, up to its information field: FEND, command
// byte 00 (sub-port 0; the fan-out sets each copy's own), the APRS destination, `source` (an
// encoded field), `path` (encoded fields, the last with the end-of-address bit), control 03
// and PID F0. With an empty path the source's last byte carries the end-of-address bit.
Bytes OwnFrameHead(std::string_view source, std::string_view path);

// Bytes 1..keep of frame, then insert, then frame from resumeAt to its end (1-based).
Bytes SpliceFrame(std::string_view frame, int keep, std::string_view insert, int resumeAt);

// The information field of a frame whose first 03 F0 pair starts at `pair`: bytes pair+2 to
// L-1, everything between the PID and the closing FEND (byte L). Empty when there is none.
Bytes Information(std::string_view frame, int pair);
// The same without its last byte (bytes pair+2 to L-2), as the tracker check shows it.
// Empty when the field has one byte or none.
Bytes InformationWithoutLastByte(std::string_view frame, int pair);

}  // namespace skyrelay::ax25
