// The keyboard seam: keys as the PC's key byte strings, one byte or NUL and a scan code.
#pragma once

#include <string>

namespace skyrelay::platform {

class Keyboard {
 public:
  virtual ~Keyboard() = default;
  // Takes at most one key without waiting; the empty string when none is waiting.
  virtual std::string ReadKey() = 0;
};

}  // namespace skyrelay::platform
