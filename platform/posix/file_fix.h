// What an operator can do about a file named on the command line that the station cannot
// open or write: one text per reason, shared by every such file.
#pragma once

#include <string>
#include <string_view>

namespace skyrelay::platform::posix {

// The fix for `error` (an errno value) on a file given with `option` ("--events").
std::string FixForFile(int error, std::string_view option);

}  // namespace skyrelay::platform::posix
