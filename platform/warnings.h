// The seam for lines the operator gets beside the console, on stderr: a setting the station
// ignored and runs without, say. The station goes on running; a line is never a failure.
#pragma once

#include <string_view>

namespace skyrelay::platform {

class Warnings {
 public:
  virtual ~Warnings() = default;
  // One line, without its line end.
  virtual void Warn(std::string_view line) = 0;
};

}  // namespace skyrelay::platform
