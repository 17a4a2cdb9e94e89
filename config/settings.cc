// Compiled for size: this code runs at start-up or now and then, off the path a heard frame takes.
#include "config/settings.h"

#include <algorithm>

#include "config/config_file.h"
#include "config/igate_config.h"

namespace skyrelay::config {

Settings LoadSettings(std::string_view contents) {
  Settings s;
  InitParameterTable(s.asRead);
  s.readLines = ReadConfiguration(contents, s.asRead);
  s.table = s.asRead;
  Encoding encoding = EncodeParameters(s.table);
  s.encodingLines = std::move(encoding.lines);
  s.error = std::move(encoding.error);
  s.config = BuildStationConfig(s.table);
  const std::vector<Bytes> lines = SplitConfigLines(contents);
  ProtectionReading protection = ReadProtection(lines);
  s.config.protection = protection.settings;
  s.ignoredKeys = std::move(protection.ignored);
  BeaconReading beacons = ReadBeacons(lines);
  s.config.beacons = std::move(beacons.beacons);
  s.config.telemetry = std::move(beacons.telemetry);
  s.refusedBeacons = std::move(beacons.refused);
  IgateReading igate = ReadIgate(lines);
  s.config.igate = std::move(igate.settings);
  s.ignoredKeys.insert(s.ignoredKeys.end(), igate.ignored.begin(), igate.ignored.end());
  std::stable_sort(s.ignoredKeys.begin(), s.ignoredKeys.end(),
                   [](const IgnoredKey& a, const IgnoredKey& b) { return a.line < b.line; });
  return s;
}

}  // namespace skyrelay::config
