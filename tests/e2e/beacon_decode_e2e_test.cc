// The station's beacons and telemetry as another program reads them: beacon lines of the
// settings file made into frames and APRS-IS lines by the station's own code, then decoded by
// Dire Wolf's decode_aprs, which must find the position, hemispheres, symbol, PHG and comment
// that the lines ask for, and the telemetry channels under the names and units the station's
// PARM and UNIT messages give them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>

#include <string>
#include <vector>

#include "ax25/address.h"
#include "ax25/frame_layout.h"
#include "ax25/monitor.h"
#include "beacon/frame.h"
#include "beacon/settings.h"
#include "beacon/telemetry.h"
#include "tests/e2e/harness.h"

namespace skyrelay::e2e {
namespace {

constexpr const char* kDecodeAprs = "/usr/bin/decode_aprs";

const std::string kCall = "N0CALL-10";

// decode_aprs's output for `lines` (one TNC2 monitor line each), its colour codes removed.
std::string Decode(const std::vector<std::string>& lines) {
  ScratchDir dir;
  Process decode(dir.path(), {}, Console::kPipes, kDecodeAprs);
  if (!decode.started()) return {};
  std::string input;
  for (const std::string& line : lines) input += line + "\n";
  if (!decode.WriteStdin(input)) return {};
  decode.CloseStdin();
  ExitStatus status = decode.WaitOrKill(20);
  if (!status.exited) return {};
  std::string plain;
  const std::string& out = decode.out();
  for (size_t i = 0; i < out.size(); ++i) {
    if (out[i] == '\x1B' && i + 1 < out.size() && out[i + 1] == '[') {
      i += 2;
      while (i < out.size() &&
             !((out[i] >= 'A' && out[i] <= 'Z') || (out[i] >= 'a' && out[i] <= 'z')))
        ++i;
      continue;
    }
    plain += out[i];
  }
  return plain;
}

// What decode_aprs printed for `line`: from its echo of the line to the next blank line.
std::string DecodedPart(const std::string& output, const std::string& line) {
  size_t at = output.find(line + "\n");
  if (at == std::string::npos) return {};
  at += line.size() + 1;
  size_t end = output.find("\n\n", at);
  return output.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

// The monitor line of a beacon frame as a TNC shows it: addresses, ":", information.
std::string RfLine(const std::string& settingsLine) {
  beacon::BeaconParse parse = beacon::ParseBeaconLine(settingsLine);
  EXPECT_TRUE(parse.settings) << parse.error;
  if (!parse.settings) return {};
  beacon::BeaconFrame built =
      beacon::BuildBeaconFrame(ax25::EncodeAddress(kCall).field, *parse.settings);
  EXPECT_FALSE(built.error);
  return ax25::MonitorAddresses(built.frame) + ":" +
         ax25::Information(built.frame, ax25::FindUiPair(built.frame));
}

bool HasDecoder() { return access(kDecodeAprs, X_OK) == 0; }

TEST(BeaconDecode, DireWolfReadsWhatTheLinesAskFor) {
  if (!HasDecoder()) GTEST_SKIP() << "decode_aprs (Debian's direwolf package) is not installed";
  struct Case {
    std::string line;
    std::vector<std::string> decoded;  // each found in what decode_aprs prints for the frame
  };
  const std::vector<Case> cases{
      {"PBEACON delay=1 every=30 overlay=S symbol=\"digi\" lat=42^37.14N long=071^20.83W "
       "power=50 height=20 gain=4 comment=\"Chelmsford MA\" via=WIDE1-1,WIDE2-1",
       {"Position, OVERLAY DIGI (green star) w/overlay S", "49 W height=20 4dBi omni",
        "N 42 37.1400, W 071 20.8300", "Chelmsford MA"}},
      {"PBEACON lat=-33.8688 long=151.2093 symbol=house comment=\"Sydney, NSW\"",
       {"Position, House", "S 33 52.1300, E 151 12.5600", "Sydney, NSW"}},
      {"PBEACON lat=49.999999 long=-0.0000001 symbol=/#",
       {"Position, DIGI (white center)", "N 50 00.0000, E 000 00.0000"}},
      {"PBEACON lat=0^00.01S long=179^59.99W symbol=repeater",
       {"Position, Repeater", "S 00 00.0100, W 179 59.9900"}},
      {"PBEACON lat=90^00.00N long=180 symbol=igate messaging=1 power=25 height=80 gain=6 "
       "dir=NE comment=\"Digi & iGate\"",
       {"Position, Igate Generic", "25 W height=80 6dBi NE", "N 90 00.0000, E 180 00.0000",
        "Digi & iGate"}},
      {"PBEACON lat=49^03.50N long=072^01.75W symbol=\\& overlay=R power=1 height=5120 gain=0 "
       "dir=180",
       {"Position, ", "1 W height=5120 0dBi S", "N 49 03.5000, W 072 01.7500"}},
      {"CBEACON info=\">SkyRelay digipeater\" via=WIDE2-1",
       {"Status Report", "SkyRelay digipeater"}},
  };
  std::vector<std::string> lines;
  for (const Case& c : cases) lines.push_back(RfLine(c.line));
  std::string output = Decode(lines);
  ASSERT_FALSE(output.empty()) << "decode_aprs gave no output";
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(lines[i]);
    std::string part = DecodedPart(output, lines[i]);
    ASSERT_FALSE(part.empty()) << output;
    for (const std::string& expected : cases[i].decoded) {
      EXPECT_NE(part.find(expected), std::string::npos) << expected << " not in:\n" << part;
    }
  }
}

TEST(BeaconDecode, TheInternetLineIsAPacketFromTheCallOverTcpip) {
  if (!HasDecoder()) GTEST_SKIP() << "decode_aprs (Debian's direwolf package) is not installed";
  beacon::BeaconParse parse = beacon::ParseBeaconLine(
      "PBEACON lat=49^03.50N long=072^01.75W symbol=igate comment=\"RX iGate\" sendto=IS");
  ASSERT_TRUE(parse.settings) << parse.error;
  std::string line = beacon::InternetLine(ax25::EncodeAddress(kCall).field, *parse.settings);
  ASSERT_EQ(line.rfind(kCall + ">APRS,TCPIP*:", 0), 0u) << line;
  std::string part = DecodedPart(Decode({line}), line);
  EXPECT_NE(part.find("Position, Igate Generic"), std::string::npos) << part;
  EXPECT_NE(part.find("N 49 03.5000, W 072 01.7500"), std::string::npos) << part;
  EXPECT_NE(part.find("RX iGate"), std::string::npos) << part;
}

// The KISS data frames (sub-port 0) in what the station wrote to a link, each as a TNC shows
// it: addresses, ":", information.
std::vector<std::string> MonitorLinesIn(const std::string& received) {
  std::vector<std::string> lines;
  size_t at = 0;
  while ((at = received.find('\xC0', at)) != std::string::npos) {
    const size_t end = received.find('\xC0', at + 1);
    if (end == std::string::npos) break;
    const std::string body = received.substr(at + 1, end - at - 1);
    at = end + 1;
    if (body.size() < 17 || body[0] != '\0') continue;
    const std::string frame = "\xC0" + body + "\xC0";
    lines.push_back(ax25::MonitorAddresses(frame) + ":" +
                    ax25::Information(frame, ax25::FindUiPair(frame)));
  }
  return lines;
}

// The station itself, run on a SKYRELAY.INI of beacon lines: what it sends on its KISS link
// is what Dire Wolf decodes. Each line's comment names it, to find its frame.
TEST(BeaconDecode, TheStationSendsWhatItsSettingsLinesAskFor) {
  if (!HasDecoder()) GTEST_SKIP() << "decode_aprs (Debian's direwolf package) is not installed";
  struct Case {
    std::string line;   // after "PBEACON delay=0:01 "
    std::string name;   // in its comment
    std::vector<std::string> decoded;
  };
  const std::vector<Case> cases{
      {"lat=42^37.14N long=071^20.83W symbol=digi overlay=S power=50 height=20 gain=4 "
       "comment=\"one Chelmsford\" via=WIDE1-1,WIDE2-1",
       "one", {"Position, OVERLAY DIGI (green star) w/overlay S", "49 W height=20 4dBi omni",
               "N 42 37.1400, W 071 20.8300"}},
      {"lat=33^52.13S long=151^12.56E symbol=house comment=\"two Sydney\"",
       "two", {"Position, House", "S 33 52.1300, E 151 12.5600"}},
      {"lat=-0.5 long=-179.5 symbol=/r comment=\"three South West\"",
       "three", {"Position, Repeater", "S 00 30.0000, W 179 30.0000"}},
      {"lat=64.1355 long=-21.8954 symbol=igate messaging=1 power=25 height=80 gain=6 dir=NE "
       "comment=\"four Mixed CASE\"",
       "four", {"Position, Igate Generic", "25 W height=80 6dBi NE", "N 64 08.1300, W 021 53.7200",
                "four Mixed CASE"}},
  };
  ScratchDir dir;
  Pty com1;
  ASSERT_TRUE(com1.ok());
  ASSERT_TRUE(dir.Symlink("COM1", com1.slaveName()));
  std::string ini = "MYCALL " + kCall + "\r\nCOMPORTA 1\r\nPORTA 2\r\nB 0\r\n";
  for (const Case& c : cases) ini += "PBEACON delay=0:01 " + c.line + "\r\n";
  ini += "CBEACON delay=0:02 info=\">five Status\" via=WIDE2-1\r\n";
  // Its telemetry on RF too, for this test: the names first, then the report.
  ini += "TELEMETRY port=A delay=0:02 sendto=A\r\n";
  ASSERT_TRUE(dir.WriteIni(ini));
  Process station(dir.path());
  ASSERT_TRUE(station.started());
  EXPECT_TRUE(com1.ReadUntil([&] { return com1.received().find("T#000") != std::string::npos; },
                             15))
      << station.err();
  com1.ReadFor(0.3);
  ASSERT_TRUE(station.Signal(SIGTERM));
  station.WaitOrKill(10);

  std::vector<std::string> lines = MonitorLinesIn(com1.received());
  std::string output = Decode(lines);
  ASSERT_FALSE(output.empty()) << "decode_aprs gave no output";
  auto lineNamed = [&](const std::string& name) -> std::string {
    for (const std::string& line : lines) {
      if (line.find(name) != std::string::npos) return line;
    }
    return {};
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const std::string line = lineNamed(c.name + " ");
    ASSERT_FALSE(line.empty()) << "no frame for it in:\n" << output;
    EXPECT_EQ(line.rfind(kCall + ">APRS", 0), 0u) << line;
    std::string part = DecodedPart(output, line);
    for (const std::string& expected : c.decoded) {
      EXPECT_NE(part.find(expected), std::string::npos) << expected << " not in:\n" << part;
    }
  }
  const std::string status = lineNamed("five Status");
  EXPECT_EQ(status, kCall + ">APRS,WIDE2-1:>five Status");
  EXPECT_NE(DecodedPart(output, status).find("Status Report"), std::string::npos) << output;
  std::string report;
  for (const std::string& line : lines) {
    if (line.find(":T#000,") != std::string::npos) report = line;
  }
  EXPECT_NE(DecodedPart(output, report).find("Seq=0, Heard=0 /10m, Repeat=0 /10m"),
            std::string::npos)
      << output;
  // Each sent once by then: the first after its delay, the next ten minutes later.
  size_t ones = 0;
  for (const std::string& line : lines) ones += line.find("one Chelmsford") != std::string::npos;
  EXPECT_EQ(ones, 1u);
}

// The metadata first, then a report: decode_aprs shows each channel by its name and unit.
TEST(BeaconDecode, TelemetryChannelsByNameAndUnit) {
  if (!HasDecoder()) GTEST_SKIP() << "decode_aprs (Debian's direwolf package) is not installed";
  const std::string head = kCall + ">APRS,TCPIP*:";
  std::vector<std::string> lines{
      head + beacon::ParmMessage(kCall).value_or(""),
      head + beacon::UnitMessage(kCall).value_or(""),
      head + beacon::EqnsMessage(kCall).value_or(""),
      head + beacon::BitsMessage(kCall, "SkyRelay port A").value_or(""),
      head + beacon::TelemetryInfo(999, {120, 80, 7, 300, 2}, 600).info,
      head + beacon::TelemetryInfo(beacon::NextSequence(999), {1, 0, 0, 0, 0}, 600).info,
  };
  std::string output = Decode(lines);
  ASSERT_FALSE(output.empty()) << "decode_aprs gave no output";
  EXPECT_NE(DecodedPart(output, lines[0]).find("Telemetry Parameter Name Message for \"" + kCall),
            std::string::npos)
      << output;
  std::string report = DecodedPart(output, lines[4]);
  EXPECT_NE(report.find("Seq=999, Heard=120 /10m, Repeat=80 /10m, Held=7 /10m, Gated=255 /10m, "
                        "Own=2 /10m"),
            std::string::npos)
      << report;
  EXPECT_NE(DecodedPart(output, lines[5]).find("Seq=0, Heard=1 /10m"), std::string::npos) << output;
}

}  // namespace
}  // namespace skyrelay::e2e
