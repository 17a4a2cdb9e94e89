// The judgement of a beacon line for the configuration check: the reason a line is refused,
// and the warnings about one the station takes but its operator should look at again (a
// channel loaded by a beacon every minute, PHG figures beyond what PHG can say). Pure.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace skyrelay::beacon {

struct BeaconFinding {
  bool error = false;  // the line is refused; otherwise a warning
  std::string text;    // one line, ending with what to do
};

// Beacons this often or more on RF load the channel every digipeater around shares.
constexpr int kBusyEverySeconds = 60;

// The findings for one PBEACON or CBEACON line as written (raw, case kept): the parse error
// alone when it is refused, else the warnings, none for a line that is fine.
std::vector<BeaconFinding> CheckBeaconLine(std::string_view line);

}  // namespace skyrelay::beacon
