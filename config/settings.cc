// Compiled for size: this code runs at start-up or now and then, off the path a heard frame takes.
#include "config/settings.h"

#include "config/config_file.h"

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
  ProtectionReading protection = ReadProtection(SplitConfigLines(contents));
  s.config.protection = protection.settings;
  s.ignoredKeys = std::move(protection.ignored);
  return s;
}

}  // namespace skyrelay::config
