// Arbitrary bytes as a beacon line of the settings file: the parser stays inside the line and
// either refuses it with a message or gives settings whose values are in range, whose frame
// is whole (the station's call, APRS, the via path, an information field a frame carries
// with no byte that would cut it on a KISS link or end a line) and whose APRS-IS line is one
// line. The check agrees with the parser, and a schedule of the beacon sends it on time.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "ax25/address.h"
#include "ax25/frame_layout.h"
#include "ax25/monitor.h"
#include "beacon/check.h"
#include "beacon/frame.h"
#include "beacon/position.h"
#include "beacon/schedule.h"
#include "beacon/settings.h"
#include "igate/message.h"

using namespace skyrelay;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exact-size heap copy, so any read past the end is caught.
  std::vector<char> bytes(data, data + size);
  std::string_view line(bytes.data(), bytes.size());

  // The same bytes as a TELEMETRY line: refused with a message, or settings in range.
  beacon::TelemetryParse telemetry = beacon::ParseTelemetryLine(line);
  if (telemetry.settings.has_value() != telemetry.error.empty()) std::abort();
  if (telemetry.settings) {
    const beacon::TelemetrySettings& t = *telemetry.settings;
    if (t.link != 'A' && t.link != 'B') std::abort();
    if (t.everySeconds < 1 || t.everySeconds > beacon::kMaxIntervalSeconds) std::abort();
    if (t.delaySeconds < 0 || t.delaySeconds > beacon::kMaxIntervalSeconds) std::abort();
    if (!t.call.empty() && (t.sendTo.portA || t.sendTo.portB)) std::abort();
    const Bytes from = t.call.empty() ? Bytes("N0CALL-10") : t.call;
    if (beacon::InternetLineFrom(from, "T#000").find_first_of("\r\n") != Bytes::npos) {
      std::abort();
    }
  } else if (telemetry.error.size() > 1000) {
    std::abort();
  }

  beacon::BeaconParse parse = beacon::ParseBeaconLine(line);
  std::vector<beacon::BeaconFinding> findings = beacon::CheckBeaconLine(line);
  if (parse.settings.has_value() != parse.error.empty()) std::abort();
  if (!parse.settings) {
    if (findings.size() != 1 || !findings[0].error || findings[0].text != parse.error) std::abort();
    if (parse.error.size() > 1000) std::abort();  // quotes of the line are cut short
    return 0;
  }
  for (const beacon::BeaconFinding& finding : findings) {
    if (finding.error) std::abort();
  }

  const beacon::BeaconSettings& s = *parse.settings;
  if (s.delaySeconds < 0 || s.delaySeconds > beacon::kMaxIntervalSeconds) std::abort();
  if (s.everySeconds < 1 || s.everySeconds > beacon::kMaxIntervalSeconds) std::abort();
  if (!s.sendTo.portA && !s.sendTo.portB && !s.sendTo.internet) std::abort();
  if (s.kind == beacon::BeaconKind::kPosition) {
    if (!(std::fabs(s.latitude) <= 90) || !(std::fabs(s.longitude) <= 180)) std::abort();
    Bytes latitude = beacon::LatitudeText(s.latitude);
    Bytes longitude = beacon::LongitudeText(s.longitude);
    if (latitude.size() != 8 || longitude.size() != 9) std::abort();
    if (latitude[2] > '5' || longitude[3] > '5') std::abort();  // never 60 minutes
    if (s.phg) {
      Bytes phg = beacon::PhgText(*s.phg);
      if (phg.size() != 7) std::abort();
      for (size_t i = 3; i < 7; ++i) {
        if (phg[i] < '0' || phg[i] > '9') std::abort();
      }
    }
  }

  const Bytes call = ax25::EncodeAddress("N0CALL-10").field;
  beacon::BeaconFrame built = beacon::BuildBeaconFrame(call, s);
  if (built.error || built.frame.size() < 20) std::abort();
  const Bytes& frame = built.frame;
  if (frame.front() != '\xC0' || frame.back() != '\xC0') std::abort();
  const int pair = ax25::FindUiPair(frame);
  if (pair != ax25::FindPathEnd(frame) && !(s.via.empty() && pair == 17)) std::abort();
  Bytes info = ax25::Information(frame, pair);
  if (info != beacon::BeaconInfo(s)) std::abort();
  if (info.empty() || info.size() > igate::kMaxRfInfo) std::abort();
  for (char ch : info) {
    auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7F || c == 0xC0 || c == 0xDB) std::abort();
  }
  // The path as the monitor text writes it, which is how the parser keeps it.
  Bytes expected = "N0CALL-10>APRS";
  if (!s.via.empty()) expected += "," + s.via;
  if (ax25::MonitorAddresses(frame) != expected) std::abort();

  Bytes internet = beacon::InternetLine(call, s);
  if (internet != "N0CALL-10>APRS,TCPIP*:" + info) std::abort();

  const double start = 1000;
  beacon::BeaconSchedule schedule({{s.delaySeconds, s.everySeconds}}, start);
  if (s.delaySeconds > 0 && !schedule.Due(start + s.delaySeconds - 0.5).empty()) std::abort();
  if (schedule.Due(start + s.delaySeconds).size() != 1) std::abort();
  if (schedule.NextDue() != start + s.delaySeconds + s.everySeconds) std::abort();
  return 0;
}
