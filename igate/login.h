// Logging in to an APRS-IS server: the passcode that belongs to a call and the login line.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "util/bytes.h"

namespace skyrelay::igate {

// The APRS-IS passcode of `call`: its SSID (from the first "-") left out and letters
// upper-cased, then the bytes taken in pairs, the first of each pair XORed into the high
// byte of 0x73E2 and the second into the low byte, and the result's low 15 bits. 0 to 32767.
int Passcode(std::string_view call);

struct LoginLine {
  Bytes line;                        // with its CR LF
  std::optional<std::string> error;  // why there is no line; line is empty then
};

// "user CALL pass PASSCODE vers SkyRelay VERSION filter FILTER" and CR LF; no " filter" part
// when `filter` is empty. Refused: a call that is not 1 to 9 letters, digits and "-", a
// version with a blank or a control byte, a filter with a control byte (a CR or LF in it
// would send the server a second line of the settings file's choosing).
LoginLine BuildLoginLine(std::string_view call, int passcode, std::string_view version,
                         std::string_view filter);

}  // namespace skyrelay::igate
