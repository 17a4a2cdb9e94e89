// The operator's bytes made safe for a terminal: text from SKYRELAY.INI or a frame written to
// stderr or a report shows every byte outside printable ASCII as \xNN, so none arrives raw.
#pragma once

#include <string>
#include <string_view>

namespace skyrelay::util {

// `text` with each byte below 0x20 or from 0x7F up written as \xNN (two upper-case hex
// digits); printable ASCII, the backslash included, as it is.
std::string Escaped(std::string_view text);

}  // namespace skyrelay::util
