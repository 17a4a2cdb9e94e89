// The station's typed settings, built once at start-up from the parameter table: the encoded
// names and paths of the repeat rules, the frames the station originates, the identification,
// the duplicate hold and the list of links. Everything after start-up reads these, never slots.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "beacon/settings.h"
#include "config/igate_config.h"
#include "config/parameter_table.h"
#include "link/link_port.h"
#include "repeater/identification.h"
#include "repeater/protection.h"
#include "repeater/rules.h"
#include "util/bytes.h"

namespace skyrelay::config {

// The text of the startup frame before its CR: the fixed words and the software's contact.
inline constexpr std::string_view kStartupText =
    "SKYRELAY Beta Startup.  SKYRELAY software by the SkyRelay project";

struct StationConfig {
  repeater::RepeatRules rules;
  Bytes uiHeader;      // FEND, command 00, APRS destination, own call, beacon path, 03 F0
  Bytes startupFrame;  // sent once when start-up is done
  repeater::IdentificationSettings identification;
  double hold = 0;     // HOLD as read
  Bytes trackerMethod; // GPSCOMPRESS
  // The links in the order start-up opens them, each with its letter: A, then B.
  std::vector<link::LinkSettings> links;
  // The channel protections switched on; all off unless their keys are in the file (they are
  // read beside the table, see protection_config.h).
  repeater::ProtectionSettings protection;
  // The iGate: off unless IGSERVER is in the file (read beside the table, see igate_config.h).
  IgateSettings igate;
  // The station's own beacons and its telemetry reports, in the order of the file; none
  // unless their lines are in it (read beside the table, see beacon_config.h).
  std::vector<beacon::BeaconSettings> beacons;
  std::vector<beacon::TelemetrySettings> telemetry;
};

// The letters of the links SKYRELAY.INI names, in the order of `StationConfig::links`, and
// where A and B stand in it.
inline constexpr std::string_view kLinkLetters = "AB";
inline constexpr int kLinkA = 0;
inline constexpr int kLinkB = 1;

struct Encoding {
  std::vector<Bytes> lines;          // the console lines, up to a failure
  std::optional<std::string> error;  // "Cannot encode KEY value VALUE: reason"
};

// Lists the addresses ("SETTING CALLSIGN", "SETTING PATH", "     KEY value") and encodes the
// calls, aliases and paths in place (paths with the end-of-address bit on their last byte).
// Stops at the first value that cannot be encoded.
Encoding EncodeParameters(ParameterTable& table);

// Builds the typed settings from a table EncodeParameters has encoded. BP then takes the
// beacon frame in place of its path: that is what the console shows for it.
StationConfig BuildStationConfig(ParameterTable& table);

}  // namespace skyrelay::config
