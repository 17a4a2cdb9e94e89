// The warnings seam on stderr, each line as "skyrelay: " and the line. While the full-screen
// console holds the terminal that stderr also goes to, a line written there would tear the
// screen: the lines wait and are written once the terminal is given back.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/warnings.h"

namespace skyrelay::platform::posix {

class StderrWarnings : public Warnings {
 public:
  void Warn(std::string_view line) override;
  // From now until Release, lines wait.
  void Hold() { held_ = true; }
  // Writes the lines that waited; later lines go out at once.
  void Release();

 private:
  bool held_ = false;
  std::vector<std::string> waiting_;
};

}  // namespace skyrelay::platform::posix
