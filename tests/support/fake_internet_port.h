// An APRS-IS connection for station scenarios: up and verified as the test sets it, recording
// every line the station sends while up and counting those refused while down.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "link/internet_port.h"

namespace skyrelay::testing {

class FakeInternetPort : public link::InternetPort {
 public:
  bool Up() const override { return up; }
  bool Verified() const override { return up && verified; }
  bool SendLine(std::string_view line) override {
    if (!up) {
      ++refused;
      return false;
    }
    sent.emplace_back(line);
    return true;
  }

  bool up = true;
  bool verified = true;
  std::vector<std::string> sent;
  int refused = 0;
};

}  // namespace skyrelay::testing
