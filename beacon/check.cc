// Compiled for size: the configuration check runs once.
#include "beacon/check.h"

#include <cstdio>

#include "beacon/position.h"
#include "beacon/settings.h"

namespace skyrelay::beacon {
namespace {

std::string Number(double value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%g", value);
  return buffer;
}

std::string Every(int seconds) {
  if (seconds % 60 == 0) return std::to_string(seconds / 60) + " min";
  return std::to_string(seconds) + " s";
}

}  // namespace

std::vector<BeaconFinding> CheckBeaconLine(std::string_view line) {
  std::vector<BeaconFinding> findings;
  BeaconParse parse = ParseBeaconLine(line);
  if (!parse.settings) {
    findings.push_back({true, parse.error});
    return findings;
  }
  const BeaconSettings& settings = *parse.settings;
  const char* keyword = settings.kind == BeaconKind::kPosition ? "PBEACON" : "CBEACON";
  if ((settings.sendTo.portA || settings.sendTo.portB) &&
      settings.everySeconds <= kBusyEverySeconds) {
    findings.push_back(
        {false, std::string(keyword) + ": a beacon every " + Every(settings.everySeconds) +
                    " on RF takes the channel from every station around it; a fixed station "
                    "beacons every 10 to 30 minutes (every=30)"});
  }
  if (settings.phg) {
    const Phg& written = *settings.phg;
    const Phg sent = PhgAsSent(written);
    if (written.watts >= 90.25) {
      findings.push_back({false, "PBEACON: power=" + Number(written.watts) +
                                     " is beyond what PHG can say and goes out as " +
                                     Number(sent.watts) + " W; write power=81 to say so"});
    }
    if (written.feet >= kPhgHeightBeyondFeet) {
      findings.push_back({false, "PBEACON: height=" + Number(written.feet) +
                                     " is beyond what PHG can say and goes out as " +
                                     Number(sent.feet) + " ft; write height=5120 to say so"});
    }
  }
  return findings;
}

}  // namespace skyrelay::beacon
