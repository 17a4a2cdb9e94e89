// Start-up's reading of SKYRELAY.INI, the one way every reader takes it (the station, the
// check, the dry run): the table given its names and defaults, the file read into it, the
// calls and paths encoded, the typed settings built.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/beacon_config.h"
#include "config/parameter_table.h"
#include "config/protection_config.h"
#include "config/station_config.h"
#include "util/bytes.h"

namespace skyrelay::config {

struct Settings {
  ParameterTable asRead;  // the table with the file's values, before encoding
  ParameterTable table;   // the same after encoding, as the console shows it
  StationConfig config;   // the typed settings, built from `table`
  std::vector<Bytes> readLines;      // "READING SKYRELAY.INI FILE" and the lines as read
  std::vector<Bytes> encodingLines;  // the listing of the calls and paths, up to a failure
  // The value that cannot be encoded ("Cannot encode ..."). The station stops there; the
  // settings are still built from what was encoded, so a check can go on judging the rest.
  std::optional<std::string> error;
  // The protection and iGate lines whose values are not taken (config.protection and
  // config.igate hold the others), in the order of the file.
  std::vector<IgnoredKey> ignoredKeys;
  // The beacon and telemetry lines not taken (config.beacons and config.telemetry hold the
  // others).
  std::vector<RefusedLine> refusedBeacons;
};

Settings LoadSettings(std::string_view contents);

}  // namespace skyrelay::config
