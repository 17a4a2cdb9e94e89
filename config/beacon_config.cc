// Compiled for size: read once at start-up.
#include "config/beacon_config.h"

#include "util/escape.h"

namespace skyrelay::config {

namespace {

// Dire Wolf's other beacons, which these settings do not take, and why.
struct OtherBeacon {
  std::string_view keyword;
  std::string_view why;
};
constexpr OtherBeacon kOtherBeacons[] = {
    {"TBEACON", "a tracker beacon needs a GPS receiver, which the station has none of; "
                "write the fixed position in a PBEACON line"},
    {"OBEACON", "objects are not supported; write the station's own position in a PBEACON line"},
    {"IBEACON", "the station identifies by itself; leave the line out"},
};

}  // namespace

Bytes LineKeyword(std::string_view line) {
  if (line.empty() || line[0] == ' ' || line[0] == '\t') return {};
  const size_t end = line.find_first_of(" \t");
  return UpperAscii(line.substr(0, end));
}

bool IsBeaconKeyword(std::string_view keyword) {
  if (keyword == "PBEACON" || keyword == "CBEACON" || keyword == "TELEMETRY") return true;
  for (const OtherBeacon& other : kOtherBeacons) {
    if (keyword == other.keyword) return true;
  }
  return false;
}

BeaconReading ReadBeacons(const std::vector<Bytes>& lines) {
  BeaconReading out;
  for (size_t i = 0; i < lines.size(); ++i) {
    const Bytes keyword = LineKeyword(lines[i]);
    if (!IsBeaconKeyword(keyword)) continue;
    auto refuse = [&](std::string why) {
      out.refused.push_back(RefusedLine{i + 1, keyword, std::move(why)});
    };
    if (keyword == "PBEACON" || keyword == "CBEACON") {
      beacon::BeaconParse parse = beacon::ParseBeaconLine(lines[i]);
      if (parse.settings) {
        out.beacons.push_back(std::move(*parse.settings));
      } else {
        refuse(std::move(parse.error));
      }
    } else if (keyword == "TELEMETRY") {
      beacon::TelemetryParse parse = beacon::ParseTelemetryLine(lines[i]);
      if (!parse.settings) {
        refuse(std::move(parse.error));
        continue;
      }
      bool repeated = false;
      for (const beacon::TelemetrySettings& earlier : out.telemetry) {
        repeated = repeated || earlier.link == parse.settings->link;
      }
      if (repeated) {
        refuse(std::string("link ") + parse.settings->link +
               " is reported by an earlier TELEMETRY line; keep one per link");
      } else {
        out.telemetry.push_back(std::move(*parse.settings));
      }
    } else {
      for (const OtherBeacon& other : kOtherBeacons) {
        if (keyword == other.keyword) refuse(std::string(other.why));
      }
    }
  }
  return out;
}

std::string RefusedLineText(const RefusedLine& refused) {
  return "SKYRELAY.INI line " + std::to_string(refused.line) + ": " +
         util::EscapedExcerpt(refused.keyword) + " ignored: " + refused.why;
}

}  // namespace skyrelay::config
