// The beacon keys of SKYRELAY.INI (PBEACON, CBEACON) and the telemetry key (TELEMETRY). Like
// the channel protections they live outside the parameter table: their lines are read and
// echoed like every line and these keys are picked out of them, with their case kept (the
// table's values are upper-cased; a comment or a status text is not). Every line is one
// beacon; a line the station does not take is left out, and said. A file without them sends
// no beacon and no telemetry.
#pragma once

#include <string>
#include <vector>

#include "beacon/settings.h"
#include "util/bytes.h"

namespace skyrelay::config {

// A beacon or telemetry line the station does not take.
struct RefusedLine {
  size_t line = 0;  // 1-based, among the file's lines
  Bytes keyword;    // PBEACON, CBEACON, TELEMETRY, or the Dire Wolf keyword not supported
  std::string why;  // what is wrong, naming the word
};

struct BeaconReading {
  std::vector<beacon::BeaconSettings> beacons;      // in the order of the file
  std::vector<beacon::TelemetrySettings> telemetry;  // one per RF link reported
  std::vector<RefusedLine> refused;                 // in the order of the file
};

// The keyword of a settings line: its first word up to a blank or tab, upper-cased; empty
// when the line begins with a blank (as the table's reader has it).
Bytes LineKeyword(std::string_view line);

// True for the keywords this reader picks out (and the Dire Wolf beacons it refuses).
bool IsBeaconKeyword(std::string_view keyword);

// Picks the beacon and telemetry lines out of the file's lines (as SplitConfigLines gives
// them). A second TELEMETRY line for a link already reported is refused.
BeaconReading ReadBeacons(const std::vector<Bytes>& lines);

// "SKYRELAY.INI line 7: PBEACON ignored: ...", the operator's bytes escaped.
std::string RefusedLineText(const RefusedLine& refused);

}  // namespace skyrelay::config
