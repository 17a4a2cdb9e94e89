// The configuration check as a table: SKYRELAY.INI contents and the devices around it in, the
// exact report lines and the exit status out.
#include "tools/check/diagnosis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <string>
#include <vector>

#include "config/parameter_table.h"
#include "igate/login.h"

namespace skyrelay::check {
namespace {

using platform::posix::DeviceFacts;
using Lines = std::vector<std::string>;

// A sound configuration: own call, beacon path, one KISS TNC on COM1 with a full mask.
constexpr const char* kGood =
    "MYCALL N0CALL-10\r\nBP WIDE2-1\r\nUIFLOOD WIDE\r\nCOMPORTA 1\r\nBAUDA 9600\r\n"
    "PORTA 2000000000000000\r\n";

// A serial device this user may read and write.
DeviceFacts Device(const std::string& path) {
  DeviceFacts f;
  f.path = path;
  f.device = path;
  f.present = f.resolves = f.characterDevice = true;
  f.kind = platform::posix::DeviceKind::kCharacterDevice;
  f.ttyType = "serial";
  f.mode = 0660;
  f.owner = "root";
  f.group = "dialout";
  f.user = "skyrelay";
  return f;
}
DeviceFacts LinkTo(const std::string& path, const std::string& target) {
  DeviceFacts f = Device(path);
  f.link = true;
  f.linkTarget = target;
  f.chain = {target};
  f.device = target;
  return f;
}

// Appended to every case's file unless it says otherwise: a flood alias and a hold time, so
// that only the finding a case is about shows.
constexpr const char* kFloodAndHold = "UIFLOOD WIDE\r\nHOLD 30\r\n";

// The world around the file: ./COM1 a link to a pty unless a case says otherwise.
struct World {
  std::map<std::string, DeviceFacts> devices{{"./COM1", LinkTo("./COM1", "/dev/pts/3")},
                                             {"./COM2", LinkTo("./COM2", "/dev/ttyUSB1")}};
  // What a KISS TCP server probe finds, by link text; the address is read by the real parser.
  std::map<std::string, platform::posix::TcpProbe> servers;
  bool probeInternet = true;
  mutable std::vector<std::string> probed;  // every server probed, by link text
  std::vector<Finding> Check(const std::optional<std::string>& contents,
                             platform::Failure failure = {}) const {
    CheckInput input;
    input.contents = contents;
    input.readFailure = failure;
    input.comPath = [this](int com) {
      std::string local = "./COM" + std::to_string(com);
      if (devices.count(local)) return local;
      return std::string(com == 1 ? "/dev/ttyS0" : "/dev/ttyS1");
    };
    input.probe = [this](const std::string& path) {
      auto it = devices.find(path);
      if (it != devices.end()) return it->second;
      DeviceFacts none;
      none.path = path;
      return none;
    };
    input.probeInternet = probeInternet;
    input.probeTcp = [this](const std::string& target) {
      probed.push_back(target);
      platform::posix::TcpProbe probe;
      platform::posix::ParsedTcpAddress parsed = platform::posix::ParseTcpAddress(target);
      if (!parsed.address) {
        probe.parseError = parsed.error;
        return probe;
      }
      auto it = servers.find(target);
      return it != servers.end() ? it->second : probe;
    };
    return CheckConfiguration(input);
  }
};

struct Case {
  const char* what;
  std::string contents;
  Lines report;
  int status;  // 1 with an error, 0 otherwise
  void (*world)(World&) = nullptr;
  bool bare = false;  // the file exactly as given, without kFloodAndHold
};

void RunCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    World world;
    if (c.world) c.world(world);
    std::vector<Finding> findings = world.Check(c.bare ? c.contents : c.contents + kFloodAndHold);
    Lines report;
    int status = 0;
    for (const Finding& f : findings) {
      report.push_back(FindingLine(f));
      if (f.severity == Severity::kError) status = 1;
    }
    EXPECT_EQ(report, c.report);
    EXPECT_EQ(status, c.status);
  }
}

TEST(CheckConfiguration, TheFileAndItsLines) {
  RunCases({
      {"a sound configuration", kGood, {}, 0},
      {"LF line ends are sound",
       "MYCALL N0CALL-10\nBP WIDE2-1\nUIFLOOD WIDE\nCOMPORTA 1\nBAUDA 9600\n"
       "PORTA 2000000000000000\n",
       {},
       0},
      {"CR, LF and CR LF mixed are sound",
       "MYCALL N0CALL-10\rBP WIDE2-1\nUIFLOOD WIDE\r\nCOMPORTA 1\n\rBAUDA 9600\n"
       "PORTA 2000000000000000",
       {},
       0},
      {"a byte-order mark before MYCALL: MYCALL is read",
       "\xEF\xBB\xBF" + std::string(kGood),
       {"warning: SKYRELAY.INI begins with a UTF-8 byte-order mark (0xEF 0xBB 0xBF): the "
        "station skips it, other programs may read it as part of the first key; save the file "
        "as UTF-8 without BOM (or as plain ASCII)"},
       0},
      {"line numbers count LF ends",
       "MYCALL N0CALL-10\nBP WIDE2-1\nUIFLOOD WIDE\nCOMPORTA 1\nBAUDA 9600\n"
       "PORTA 2000000000000000\nHLOD 30\n",
       {"warning: line 7: HLOD is not a setting, so the line is ignored; did you mean HOLD?"},
       0},
      {"a key one edit from a setting",
       std::string(kGood) + "MYALIS RELAY\r\n",
       {"warning: line 7: MYALIS is not a setting, so the line is ignored; did you mean "
        "MYALIAS?"},
       0},
      {"swapped letters",
       std::string(kGood) + "UITRACE TRACE\r\nHLOD 30\r\n",
       {"warning: line 8: HLOD is not a setting, so the line is ignored; did you mean HOLD?"},
       0},
      {"short keys allow one edit only, comments are no keys",
       std::string(kGood) + "; BP is the beacon path\r\n# B 600\r\nREM x\r\nBQ 1\r\nXX 2\r\n",
       {"warning: line 10: BQ is not a setting, so the line is ignored; did you mean BT?",
        "warning: line 11: XX is not a setting, so the line is ignored; begin comment lines "
        "with ; or #"},
       0},
  });
}

TEST(CheckConfiguration, EveryIgnoredLineThatIsNoComment) {
  RunCases({
      {"a hyphen in the key, a longer key, a setting after a blank",
       std::string(kGood) + "UI-FLOOD WIDE\r\nHOLDTIME 30\r\n  MYALIAS RELAY\r\n",
       {"warning: line 7: UI-FLOOD is not a setting, so the line is ignored; did you mean "
        "UIFLOOD?",
        "warning: line 8: HOLDTIME is not a setting, so the line is ignored; did you mean HOLD?",
        "warning: line 9: it begins with a blank, so the station ignores it; remove the blanks "
        "in front of the key"},
       0},
      {"comments in every usual form, blank lines, a line without a blank",
       std::string(kGood) + "' old style\r\nrem lower case\r\n  ; indented\r\n#\r\n\r\n   \r\n"
                            "[SKYRELAY]\r\n",
       {},
       0},
      {"a file of junk lines: twenty named, then a count",
       [] {
         std::string junk;
         for (int i = 0; i < 25; ++i) junk += "JUNK" + std::to_string(i) + " x\r\n";
         return std::string(kGood) + junk;
       }(),
       [] {
         Lines report;
         for (int i = 0; i < 20; ++i) {
           report.push_back("warning: line " + std::to_string(i + 7) + ": JUNK" +
                            std::to_string(i) +
                            " is not a setting, so the line is ignored; begin comment lines "
                            "with ; or #");
         }
         report.push_back("warning: 5 more lines are ignored as these are (not shown one by one)");
         return report;
       }(),
       0},
      {"a key of hostile bytes is cut",
       std::string(kGood) + std::string(1000, 'Q') + " 1\r\n",
       {"warning: line 7: " + std::string(64, 'Q') +
        "... (936 more bytes) is not a setting, so the line is ignored; begin comment lines "
        "with ; or #"},
       0},
  });
}

TEST(CheckConfiguration, SettingsThatQuietlyTurnFeaturesOff) {
  const std::string base = "MYCALL N0CALL-1\r\nBP WIDE2-1\r\nUIFLOOD WIDE\r\n";
  const std::string noHold =
      ": no duplicate is held back, so every copy of a frame heard through other digipeaters "
      "is sent again; set a hold time in seconds, e.g. HOLD 30";
  const std::string noFlood =
      "warning: neither UIFLOOD nor UITRACE is set to an alias of one to five characters: the "
      "station repeats no WIDEn-N or TRACEn-N path, only its own call and aliases; e.g. "
      "UIFLOOD WIDE (or UIFLOOD WIDE1 for a fill-in digipeater)";
  const std::string often =
      ": the station identifies more often than every ten minutes, which crowds a shared "
      "channel; use B 600 or more, e.g. B 1800";
  Case hold0{"HOLD 0", base + "HOLD 0\r\n", {"warning: HOLD 0 is not above 0" + noHold}, 0};
  hold0.bare = true;
  Case holdNegative{"HOLD -5", base + "HOLD -5\r\n", {"warning: HOLD -5 is not above 0" + noHold}, 0};
  holdNegative.bare = true;
  Case holdText{"HOLD in words", base + "HOLD THIRTY\r\n",
                {"warning: HOLD THIRTY is not above 0" + noHold}, 0};
  holdText.bare = true;
  Case holdAbsent{"HOLD absent", base, {"warning: HOLD is not set" + noHold}, 0};
  holdAbsent.bare = true;
  Case noAliases{"neither alias", "MYCALL N0CALL-1\r\nBP WIDE2-1\r\nHOLD 30\r\n", {noFlood}, 0};
  noAliases.bare = true;
  Case sixLetters{"a six-letter flood alias never matches",
                  "MYCALL N0CALL-1\r\nBP WIDE2-1\r\nHOLD 30\r\nUIFLOOD WIDEAA\r\n", {noFlood}, 0};
  sixLetters.bare = true;
  RunCases({
      hold0,
      holdNegative,
      holdText,
      holdAbsent,
      {"HOLD 2.5 holds", base + "HOLD 2.5\r\n", {}, 0},
      noAliases,
      sixLetters,
      {"UITRACE alone is enough", "MYCALL N0CALL-1\r\nBP WIDE2-1\r\nUITRACE TRACE\r\n", {}, 0},
      {"B below ten minutes", base + "PORTA 2000000000000000\r\nB 300\r\n",
       {"warning: B 300" + often}, 0},
      {"B of ten minutes", base + "PORTA 2000000000000000\r\nB 600\r\n", {}, 0},
      {"B 0 sends no identification at all", base + "B 0\r\n", {}, 0},
  });
}

TEST(CheckConfiguration, ProtectionKeys) {
  RunCases({
      {"every protection in range",
       std::string(kGood) +
           "HOPLIMIT 2\r\nHOPACTION CLAMP\r\nSRCRATE 3 30\r\nRATE 60 60\r\nDIRECTONLY ON\r\n"
           "VISCOUS 5\r\n",
       {},
       0},
      {"out of range, not a number, contradictory",
       std::string(kGood) + "HOPLIMIT 9\r\nSRCRATE 3 thirty\r\nHOPACTION DROP\r\n",
       {"error: line 7: HOPLIMIT 9: the station ignores this line and runs without the "
        "protection; HOPLIMIT takes a whole number of hops from 1 to 7",
        "error: line 8: SRCRATE 3 THIRTY: the station ignores this line and runs without the "
        "protection; SRCRATE takes a count of repeats from 1 to 100 and a window of 1 to 3600 "
        "seconds (SRCRATE 3 30)",
        "error: line 9: HOPACTION DROP: the station ignores this line and runs without the "
        "protection; HOPACTION takes TRAP, DROP or CLAMP, with a HOPLIMIT line"},
       1},
      {"typos of the keys",
       std::string(kGood) + "HOPLIMT 2\r\nVISCUOS 5\r\nDIRECTONY ON\r\nRAET 1 60\r\n",
       {"warning: line 7: HOPLIMT is not a setting, so the line is ignored; did you mean "
        "HOPLIMIT?",
        "warning: line 8: VISCUOS is not a setting, so the line is ignored; did you mean "
        "VISCOUS?",
        "warning: line 9: DIRECTONY is not a setting, so the line is ignored; did you mean "
        "DIRECTONLY?",
        "warning: line 10: RAET is not a setting, so the line is ignored; did you mean RATE?"},
       0},
  });
}

TEST(CheckConfiguration, BeaconLines) {
  RunCases({
      {"a beacon and a report as they should be",
       std::string(kGood) +
           "PBEACON delay=1 every=30 lat=49^03.50N long=072^01.75W symbol=digi "
           "comment=\"Digi\" via=WIDE2-1\r\n"
           "CBEACON every=60 info=\">On air\" sendto=A\r\n",
       {},
       0},
      {"lines for APRS-IS without a connection to it",
       std::string(kGood) + "CBEACON info=x sendto=A,IS\r\nTELEMETRY port=A\r\n",
       {"warning: line 7: sendto=IS, but the station has no APRS-IS connection (no IGSERVER "
        "line): nothing goes to APRS-IS; add IGSERVER and IGLOGIN, or leave IS out",
        "warning: TELEMETRY port=A: sendto=IS, but the station has no APRS-IS connection (no "
        "IGSERVER line): nothing goes to APRS-IS; add IGSERVER and IGLOGIN, or leave IS out"},
       0},
      // With the connection set up, the same lines are as they should be.
      {"lines for APRS-IS with a connection to it",
       std::string(kGood) + "IGSERVER aprs.example\r\nIGLOGIN N0CALL-10 " +
           std::to_string(igate::Passcode("N0CALL")) +
           "\r\nCBEACON info=x sendto=A,IS\r\nTELEMETRY port=A\r\n",
       {"note: IGSERVER aprs.example:14580: a server answers at 192.0.2.1 port 14580 "
        "(connected and closed, nothing sent)"},
       0,
       [](World& w) {
         platform::posix::TcpProbe p;
         p.answered = "192.0.2.1 port 14580";
         w.servers["tcp:aprs.example:14580"] = p;
       }},
      {"refused lines, each with its line and why",
       std::string(kGood) +
           "PBEACON lat=91 long=0\r\nPBEACON lat=1 long=1 symbol=castle\r\n"
           "TBEACON every=10\r\nTELEMETRY port=C\r\n",
       {"error: line 7: lat=91: write the latitude as 49^03.50N or 49.0583 (south negative), 90 "
        "degrees at most; the station sends nothing for this PBEACON line",
        "error: line 8: symbol=castle: unknown symbol; name one of digi, igate, house, repeater, "
        "or give the table and code (/#, \\&); the station sends nothing for this PBEACON line",
        "error: line 9: TBEACON: a tracker beacon needs a GPS receiver, which the station has "
        "none of; write the fixed position in a PBEACON line; the station sends nothing for this "
        "line",
        "error: line 10: TELEMETRY: port=C: name the RF link reported: port=A or port=B; the "
        "station sends nothing for this line"},
       1},
      {"a busy channel and a mistyped keyword",
       std::string(kGood) +
           "PBEACON every=1 lat=1 long=1\r\nCBEACON every=0:30 info=x sendto=IS\r\n"
           "TELEMETRY port=A sendto=A\r\nPBEACNO lat=1 long=1\r\n",
       {"warning: line 10: PBEACNO is not a setting, so the line is ignored; did you mean "
        "PBEACON?",
        "warning: line 7: PBEACON: a beacon every 1 min on RF takes the channel from every "
        "station around it; a fixed station beacons every 10 to 30 minutes (every=30)",
        // Every 30 s to APRS-IS alone loads no channel: no warning of that.
        "warning: line 8: sendto=IS, but the station has no APRS-IS connection (no IGSERVER "
        "line): nothing goes to APRS-IS; add IGSERVER and IGLOGIN, or leave IS out",
        "warning: TELEMETRY port=A: reports and their messages go on RF, where a digipeater's "
        "statistics load the channel every station shares; send them to APRS-IS alone "
        "(sendto=IS)"},
       0},
      {"a beacon for a link that sends nothing, a report of a link not opened",
       std::string(kGood) + "CBEACON info=x sendto=A,B\r\nTELEMETRY port=B sendto=B\r\n",
       {"warning: line 7: sendto= names link B, which sends nothing (COMPORTB opens no link, or "
        "PORTB transmits on no sub-port): the beacon goes out on no link there",
        "warning: TELEMETRY port=B: COMPORTB opens no link, so every report says 0; report a "
        "link the station opens",
        "warning: TELEMETRY port=B: reports and their messages go on RF, where a digipeater's "
        "statistics load the channel every station shares; send them to APRS-IS alone "
        "(sendto=IS)"},
       0},
  });
}

TEST(CheckConfiguration, MistypedMycallLeavesTheDefault) {
  RunCases({
      {"MYCAL",
       "MYCAL N0CALL-10\r\nBP WIDE2-1\r\n",
       {"warning: line 1: MYCAL is not a setting, so the line is ignored; did you mean MYCALL?",
        "error: MYCALL is the default noclue-10: the station would send as NOCLUE-10; add a "
        "line MYCALL with your own call sign, e.g. MYCALL N0CALL-10"},
       1},
      {"the default written out",
       "MYCALL noclue-10\r\nBP WIDE2-1\r\n",
       {"error: MYCALL is the default noclue-10: the station would send as NOCLUE-10; add a "
        "line MYCALL with your own call sign, e.g. MYCALL N0CALL-10"},
       1},
  });
}

TEST(CheckConfiguration, CallsAndPaths) {
  RunCases({
      {"SSID above 15 with a stray bit",
       "MYCALL N0CALL-99\r\nBP WIDE2-1\r\n",
       {"error: MYCALL N0CALL-99: SSID 99 is above 15; the station sends SSID 3 with the H bit "
        "set (marked as already repeated) (SSID byte 0xE6); use an SSID from 0 to 15"},
       1},
      {"SSID 16 reads back as 0",
       "MYCALL N0CALL-16\r\nBP WIDE2-1\r\n",
       {"error: MYCALL N0CALL-16: SSID 16 is above 15; the station sends SSID 0 (SSID byte "
        "0x60); use an SSID from 0 to 15"},
       1},
      {"fractional SSID",
       "MYCALL N0CALL-1.5\r\nBP WIDE2-1\r\n",
       {"error: MYCALL N0CALL-1.5: SSID 1.5 is not a whole number; the station sends SSID 1 "
        "with the end-of-address bit set (the address field ends there and the path after it "
        "is lost) (SSID byte 0x63); use a whole SSID from 0 to 15"},
       1},
      {"SSID in a path item",
       "MYCALL N0CALL-1\r\nBP WIDE1-1,WIDE2-20\r\n",
       {"error: BP item 2 WIDE2-20: SSID 20 is above 15; the station sends SSID 4 (SSID byte "
        "0x68); use an SSID from 0 to 15"},
       1},
      {"call cut to six",
       "MYCALL N0CALL-1\r\nBP WIDE2-1\r\nMYALIAS TOOLONGCALL-3\r\n",
       {"warning: MYALIAS TOOLONGCALL-3: the call TOOLONGCALL is longer than six characters; "
        "the station cuts it to TOOLON; use a call of at most six characters"},
       0},
      {"characters other than letters and digits",
       "MYCALL  N0CALL-1\r\nBP WIDE2-1\r\nUINORTH R*LY_1,WIDE2-2\r\n",
       {"warning: MYCALL  N0CALL-1: the call  N0CALL is longer than six characters; the "
        "station cuts it to  N0CAL; use a call of at most six characters",
        "warning: MYCALL  N0CALL-1: the call holds characters other than A-Z and 0-9 (a blank), "
        "which AX.25 calls do not carry; write it in letters and digits only",
        "warning: UINORTH item 1 R*LY_1: the call holds characters other than A-Z and 0-9 "
        "(\"*\", \"_\"), which AX.25 calls do not carry; write it in letters and digits only"},
       0},
      {"a control byte is escaped",
       "MYCALL N0CALL-1\r\nBP WIDE2-1\r\nMYALIAS1 A\x1B"
       "B\r\n",
       {"warning: MYALIAS1 A\\x1BB: the call holds characters other than A-Z and 0-9 "
        "(\"\\x1B\"), which AX.25 calls do not carry; write it in letters and digits only"},
       0},
      {"a first byte of 0x80 or above",
       "MYCALL N0CALL-1\r\nBP WIDE2-1\r\nMYALIAS \xC4RELAY\r\n",
       {"error: MYALIAS \\xC4RELAY: a first byte of 0xC4 or above is taken as already "
        "encoded, so these bytes go out as they stand; write the call in letters A-Z and "
        "digits 0-9"},
       1},
      {"empty BP",
       "MYCALL N0CALL-1\r\n",
       {"error: BP is empty: the station's own frames (startup frame, identification) then "
        "carry an all-blank digipeater address, which Dire Wolf rejects as invalid AX.25; set "
        "a beacon path, e.g. BP WIDE2-1"},
       1},
      {"empty item in BP",
       "MYCALL N0CALL-1\r\nBP WIDE1-1,\r\n",
       {"error: BP item 2 is empty: the station's own frames (startup frame, identification) "
        "then carry an all-blank digipeater address, which Dire Wolf rejects as invalid AX.25; "
        "set a beacon path, e.g. BP WIDE2-1"},
       1},
      {"empty later item in a direction; an empty first item leaves it unset",
       "MYCALL N0CALL-1\r\nBP WIDE2-1\r\nUINORTH RLY,,WIDE2-2\r\nUISOUTH ,RLY\r\n",
       {"error: UINORTH item 2 is empty: every frame sent through UINORTH then carry an "
        "all-blank digipeater address, which Dire Wolf rejects as invalid AX.25; remove the "
        "empty item"},
       1},
      {"more than eight digipeaters; only the first eight judged",
       "MYCALL N0CALL-1\r\nBP A,B,C,D,E,F,G,H,I_,J_\r\n",
       {"warning: BP has 10 items: an AX.25 frame carries at most eight digipeaters, and "
        "receivers such as Dire Wolf drop a frame with more; use at most eight (only the first "
        "eight are judged here)"},
       0},
      {"odd characters: the first eight named",
       "MYCALL N0CALL-1\r\nBP WIDE2-1\r\nMYALIAS !\"#$%&'()*+\r\n",
       {"warning: MYALIAS !\"#$%&'()*+: the call !\"#$%&'()*+ is longer than six characters; the "
        "station cuts it to !\"#$%&; use a call of at most six characters",
        "warning: MYALIAS !\"#$%&'()*+: the call holds characters other than A-Z and 0-9 "
        "(\"!\", \"\"\", \"#\", \"$\", \"%\", \"&\", \"'\", \"(\" and 3 more characters of that kind), which AX.25 calls "
        "do not carry; write it in letters and digits only"},
       0},
      {"a value that will not encode",
       "MYCALL N0CALL-300\r\nBP WIDE2-1\r\n",
       {"error: Cannot encode MYCALL value N0CALL-300: SSID out of range: the station stops at "
        "start-up with this message; write calls in letters and digits with an SSID from 0 to "
        "15"},
       1},
      {"a negative SSID",
       "MYCALL N0CALL-1\r\nBP WIDE2--1\r\n",
       {"error: Cannot encode BP value WIDE2--1: SSID out of range in WIDE2--1: the station "
        "stops at start-up with this message; write calls in letters and digits with an SSID "
        "from 0 to 15"},
       1},
  });
}

// Every slot the station encodes as calls is judged as calls, under its own name, and no
// other slot is.
TEST(CheckConfiguration, EveryCallAndPathSlotIsJudged) {
  config::ParameterTable names;
  config::InitParameterTable(names);
  std::vector<int> judged(config::kAddressSlots.begin(), config::kAddressSlots.end());
  judged.insert(judged.end(), config::kPathSlots.begin(), config::kPathSlots.end());
  for (int slot = 0; slot < config::kParameterSlots; ++slot) {
    const std::string name = names.name(slot);
    if (name.empty()) continue;
    SCOPED_TRACE(name);
    std::string file = name + " N0CALL-99\r\n";
    if (slot != config::kMyCall) file += "MYCALL N0CALL-1\r\n";
    if (slot != config::kBeaconPath) file += "BP WIDE2-1\r\n";
    const std::string finding = "error: " + name + " N0CALL-99: SSID 99 is above 15; ";
    int found = 0;
    for (const Finding& f : World().Check(file)) {
      found += FindingLine(f).rfind(finding, 0) == 0;
    }
    const bool isCallSlot = std::find(judged.begin(), judged.end(), slot) != judged.end();
    EXPECT_EQ(found, isCallSlot ? 1 : 0);
  }
}

TEST(CheckConfiguration, LinksAndDevices) {
  const std::string base = "MYCALL N0CALL-1\r\nBP WIDE2-1\r\n";
  RunCases({
      {"a rate outside the list",
       base + "COMPORTA 1\r\nBAUDA 38400\r\n",
       {"error: port A: Bad file name (BAUDA 38400 is not a serial rate (75 to 19200)): the "
        "station stops at start-up; use one of 75, 110, 150, 300, 600, 1200, 1800, 2400, 4800, "
        "9600, 19200 (empty means 300)"},
       1},
      {"a rate on a closed port is not read", base + "COMPORTA 3\r\nBAUDA 38400\r\n", {}, 0},
      {"both links on one COM port",
       base + "COMPORTA 1\r\nCOMPORTB 1\r\n",
       {"error: port B: File already open (COM1 is already open for port A): the station stops "
        "at start-up; give port A and port B different COM ports (COMPORTA, COMPORTB)"},
       1},
      {"a dangling link",
       base + "COMPORTA 1\r\n",
       {"error: port A: the station stops with \"Device unavailable\": COM1 (./COM1 -> "
        "/dev/ttyUSB0): No such file or directory: /dev/ttyUSB0 is not there; plug the TNC in, "
        "or point COM1 at its device (ls -l /dev/serial/by-id/)"},
       1,
       [](World& w) {
         w.devices["./COM1"] = LinkTo("./COM1", "/dev/ttyUSB0");
         w.devices["./COM1"].resolves = false;
         w.devices["./COM1"].device.clear();
         w.devices["./COM1"].kind = platform::posix::DeviceKind::kMissing;
       }},
      {"no link: the on-board port is taken",
       base + "COMPORTB 2\r\nPORTB TNC\r\n",
       {"warning: port B: there is no COM2 in this directory, so the station opens /dev/ttyS1 "
        "(an on-board serial port); if the TNC is elsewhere, link COM2 to it: ln -sfn "
        "/dev/ttyUSB0 COM2 (or the TNC's pty)"},
       0,
       [](World& w) {
         w.devices.erase("./COM2");
         w.devices["/dev/ttyS1"] = Device("/dev/ttyS1");
       }},
      {"no link and no on-board port",
       base + "COMPORTA 1\r\n",
       {"error: port A: the station stops with \"Device unavailable\": COM1 (/dev/ttyS0): No "
        "such file or directory: there is no COM1 here; link it to the TNC's device (ln -s "
        "/dev/ttyUSB0 COM1)"},
       1,
       [](World& w) { w.devices.erase("./COM1"); }},
      // The refusals themselves are the station's (their table is beside it); here only that
      // the check says them as errors, a directory and the null device among them.
      {"a link to a directory",
       base + "COMPORTA 1\r\n",
       {"error: port A: the station stops with \"Device unavailable\": COM1 (./COM1 -> /tmp): "
        "/tmp is a directory, not a serial device: point COM1 at the TNC's serial device or pty "
        "(ln -sfn /dev/ttyUSB0 COM1)"},
       1,
       [](World& w) {
         w.devices["./COM1"] = LinkTo("./COM1", "/tmp");
         w.devices["./COM1"].kind = platform::posix::DeviceKind::kDirectory;
       }},
      {"a link to the null device",
       base + "COMPORTA 1\r\n",
       {"error: port A: the station stops with \"Device unavailable\": COM1 (./COM1 -> "
        "/dev/null): not a serial device: point COM1 at the TNC's serial device or pty"},
       1,
       [](World& w) {
         w.devices["./COM1"] = LinkTo("./COM1", "/dev/null");
         w.devices["./COM1"].ttyType = "";
       }},
      {"a pty another user made, through the software TNC's link",
       base + "COMPORTA 1\r\n",
       {"error: port A: the station stops with \"Permission denied\": COM1 (./COM1 -> "
        "/tmp/kisstnc -> /dev/pts/4): /dev/pts/4 is a pty owned by alice (mode crw--w----), "
        "which skyrelay may not open: run the software TNC as skyrelay, the station's user, or "
        "the station as alice"},
       1,
       [](World& w) {
         DeviceFacts& f = w.devices["./COM1"] = LinkTo("./COM1", "/tmp/kisstnc");
         f.chain.push_back("/dev/pts/4");
         f.device = "/dev/pts/4";
         f.ttyType = "pty:slave";
         f.owner = "alice";
         f.group = "tty";
         f.mode = 0620;
         f.accessError = EACCES;
       }},
      {"the fallback may not be opened either",
       base + "COMPORTA 1\r\n",
       {"warning: port A: there is no COM1 in this directory, so the station opens /dev/ttyS0 "
        "(an on-board serial port); if the TNC is elsewhere, link COM1 to it: ln -sfn "
        "/dev/ttyUSB0 COM1 (or the TNC's pty)",
        "error: port A: the station stops with \"Permission denied\": COM1 (/dev/ttyS0): "
        "/dev/ttyS0 belongs to group dialout (mode crw-rw----), which skyrelay is not in: add "
        "skyrelay to the dialout group (adduser skyrelay dialout), then log in again or restart "
        "the service"},
       1,
       [](World& w) {
         w.devices.erase("./COM1");
         w.devices["/dev/ttyS0"] = Device("/dev/ttyS0");
         w.devices["/dev/ttyS0"].accessError = EACCES;
       }},
  });
}

// A COM link naming a KISS TCP server (a dangling link: its text is no path).
void TcpLink(World& w, const std::string& target, platform::posix::TcpProbe probe) {
  w.devices["./COM1"] = LinkTo("./COM1", target);
  w.devices["./COM1"].resolves = false;
  w.devices["./COM1"].characterDevice = false;
  w.servers[target] = std::move(probe);
}

TEST(CheckConfiguration, KissTcpServers) {
  const std::string base = "MYCALL N0CALL-1\r\nBP WIDE2-1\r\nCOMPORTA 1\r\nPORTA 2\r\n";
  RunCases({
      {"a server answers",
       base,
       {"note: port A: COM1 -> tcp:127.0.0.1:8001: a server answers at 127.0.0.1 port 8001 "
        "(connected and closed, nothing sent)"},
       0,
       [](World& w) {
         platform::posix::TcpProbe p;
         p.answered = "127.0.0.1 port 8001";
         TcpLink(w, "tcp:127.0.0.1:8001", p);
       }},
      {"no server answers: the station starts and keeps trying",
       base + "PORTA 2000000000000000\r\n",
       {"warning: port A: COM1 -> tcp:localhost:8002: no server answers (Connection refused "
        "(::1 port 8002)): the station starts and keeps trying to connect; is direwolf running "
        "with KISSPORT 8002?"},
       0,
       [](World& w) {
         platform::posix::TcpProbe p;
         p.connectError = "Connection refused (::1 port 8002)";
         TcpLink(w, "tcp:localhost:8002", p);
       }},
      {"a name that does not resolve stops the station",
       base + "PORTA 2000000000000000\r\n",
       {"error: port A: COM1 -> tcp:tnc.invalid:8001: tnc.invalid does not resolve (Name or "
        "service not known): the station stops with \"Device unavailable\"; check the host "
        "name, or write the server's IP address in its place"},
       1,
       [](World& w) {
         platform::posix::TcpProbe p;
         p.resolveError = "Name or service not known";
         TcpLink(w, "tcp:tnc.invalid:8001", p);
       }},
      {"an address that does not parse stops the station",
       base + "PORTA 2000000000000000\r\n",
       {"error: port A: COM1 -> tcp:[::1]8001: an IPv6 address in brackets must be followed by "
        ":PORT: the station stops with \"Bad file name\"; write tcp:HOST:PORT, e.g. "
        "tcp:127.0.0.1:8001, tcp:[::1]:8001 or tcp:localhost:8001"},
       1,
       [](World& w) { TcpLink(w, "tcp:[::1]8001", {}); }},
  });
}

TEST(CheckConfiguration, IgateKeys) {
  const std::string base = std::string(kGood) + "IGSERVER aprs.example\r\n";
  const std::string passcode = std::to_string(igate::Passcode("N0CALL"));
  auto answers = [](World& w) {
    platform::posix::TcpProbe p;
    p.answered = "192.0.2.1 port 14580";
    w.servers["tcp:aprs.example:14580"] = p;
  };
  const std::string answered =
      "note: IGSERVER aprs.example:14580: a server answers at 192.0.2.1 port 14580 (connected "
      "and closed, nothing sent)";
  RunCases({
      {"a login the server verifies, a server that answers",
       base + "IGLOGIN N0CALL-10 " + passcode + "\r\nIGFILTER m/50\r\n",
       {answered},
       0,
       answers},
      {"a passcode of another call: a warning naming the call",
       base + "IGLOGIN N0CALL-10 " + std::to_string((igate::Passcode("N0CALL") + 1) % 32768) +
           "\r\n",
       {"warning: IGLOGIN N0CALL-10 " + std::to_string((igate::Passcode("N0CALL") + 1) % 32768) +
            ": " + std::to_string((igate::Passcode("N0CALL") + 1) % 32768) +
            " is not the passcode of N0CALL: the server takes the login as unverified and the "
            "station gates nothing to APRS-IS; write the passcode issued for N0CALL",
        answered},
       0,
       answers},
      {"an unverified login only reads",
       base + "IGLOGIN N0CALL-10 -1\r\n",
       {"note: IGLOGIN N0CALL-10 -1: an unverified login: the station reads from APRS-IS and "
        "gates nothing to it",
        answered},
       0,
       answers},
      {"a server that does not resolve is a warning: the station starts",
       base + "IGLOGIN N0CALL-10 -1\r\n",
       {"note: IGLOGIN N0CALL-10 -1: an unverified login: the station reads from APRS-IS and "
        "gates nothing to it",
        "warning: IGSERVER aprs.example:14580: aprs.example does not resolve (Name or service "
        "not known): the station starts and keeps trying, with no iGate until it does; check "
        "the name (rotate.aprs2.net is the APRS-IS servers' round robin)"},
       0,
       [](World& w) {
         platform::posix::TcpProbe p;
         p.resolveError = "Name or service not known";
         w.servers["tcp:aprs.example:14580"] = p;
       }},
      {"a server that does not answer",
       std::string(kGood) + "IGSERVER [::1]:10152\r\nIGLOGIN N0CALL-10 " + passcode + "\r\n",
       {"warning: IGSERVER [::1]:10152: no server answers (Connection refused (::1 port "
        "10152)): the station starts and keeps trying to connect; check the port (14580 takes "
        "a filter) and the network"},
       0,
       [](World& w) {
         platform::posix::TcpProbe p;
         p.connectError = "Connection refused (::1 port 10152)";
         w.servers["tcp:[::1]:10152"] = p;
       }},
      {"a transmitting port that is not opened",
       base + "IGLOGIN N0CALL-10 " + passcode + "\r\nIGTXVIA WIDE1-1\r\nIGTXPORT B\r\n",
       {"warning: IGTXPORT B: port B is not opened, so nothing is gated to RF; open it "
        "(COMPORTB 1 or 2) or name the other port",
        answered},
       0,
       answers},
      {"a server without a login, and a typo of a key",
       base + "IGFILTR m/50\r\n",
       {"warning: line 8: IGFILTR is not a setting, so the line is ignored; did you mean "
        "IGFILTER?",
        "error: line 7: IGSERVER APRS.EXAMPLE: the station ignores this line and runs no iGate; "
        "IGSERVER takes an IGLOGIN line with the call to log in with"},
       1},
  });
}

TEST(CheckConfiguration, IdentificationFigures) {
  const std::string base = "MYCALL N0CALL-1\r\nBP WIDE2-1\r\nB 1800\r\n";
  const std::string sixteen =
      ": every identification carries sixteen load figures (a sub-port is reported unless its "
      "mask character is 0, and positions past the end of the mask are reported too); ";
  RunCases({
      {"a short mask",
       base + "COMPORTA 1\r\nPORTA 2\r\n",
       {"warning: PORTA 2" + sixteen +
        "write all sixteen mask characters, 0 for each sub-port not in use, e.g. PORTA "
        "2000000000000000"},
       0},
      {"sixteen characters without a 0",
       base + "PORTA 2222222222222222\r\n",
       {"warning: PORTA 2222222222222222" + sixteen +
        "write 0 in place of each sub-port not in use"},
       0},
      {"port A in TNC mode",
       base + "COMPORTA 1\r\nPORTA TNC\r\n",
       {"warning: PORTA TNC" + sixteen +
        "port A is in TNC mode, which always reports all sixteen; put the TNC-mode link on port "
        "B and the KISS TNC on port A with a sixteen-character mask"},
       0},
      {"a 0 in the sixteenth place is enough", base + "PORTA 222222222222222020\r\n", {}, 0},
      {"no identification without B", "MYCALL N0CALL-1\r\nBP WIDE2-1\r\nPORTA 2\r\n", {}, 0},
  });
}

// The check before every start of the service prints errors alone; what the APRS-IS server's
// probe finds never is one, so it is not made then: a far or silent server would only hold
// the start up.
TEST(CheckConfiguration, OnlyAFullCheckProbesTheAprsIsServer) {
  const std::string file = std::string(kGood) + "IGSERVER aprs.example\r\nIGLOGIN N0CALL-10 " +
                           std::to_string(igate::Passcode("N0CALL")) + "\r\n";
  World world;
  world.servers["tcp:aprs.example:14580"].answered = "192.0.2.1 port 14580";
  auto mentionsServer = [](const std::vector<Finding>& findings) {
    for (const Finding& f : findings) {
      if (FindingLine(f).find("IGSERVER") != std::string::npos) return true;
    }
    return false;
  };
  EXPECT_TRUE(mentionsServer(world.Check(file)));
  EXPECT_EQ(world.probed, std::vector<std::string>{"tcp:aprs.example:14580"});

  world.probed.clear();
  world.probeInternet = false;
  EXPECT_FALSE(mentionsServer(world.Check(file)));
  EXPECT_TRUE(world.probed.empty());
}

}  // namespace
}  // namespace skyrelay::check
