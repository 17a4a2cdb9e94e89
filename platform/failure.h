// A fatal failure: the station's message (the first stderr line) and an optional detail
// (device, file or OS reason) for a second line. Raised once, turned into output in main().
#pragma once

#include <string>

namespace skyrelay::platform {

struct Failure {
  std::string message;
  std::string detail;
};

}  // namespace skyrelay::platform
