// End-to-end runs of the real skyrelay-check in a scratch directory: the report and exit
// status of the check on files and COM links as they lie on disk, and the dry run, which
// answers without opening any serial port.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "config/igate_config.h"
#include "tests/e2e/harness.h"
#include "tests/support/tcp_server.h"

namespace skyrelay::e2e {
namespace {

using Lines = std::vector<std::string>;

std::string Dump(const Process& p) { return "stdout:\n" + p.out() + "\nstderr:\n" + p.err(); }

struct CheckRun {
  ExitStatus status;
  Lines out;
  std::string err;
};

CheckRun Check(const ScratchDir& dir, std::vector<std::string> args,
               const std::string& input = "") {
  Process p(dir.path(), std::move(args), Console::kPipes, CheckPath());
  EXPECT_TRUE(p.started());
  if (!input.empty()) p.WriteStdin(input);
  p.CloseStdin();
  CheckRun run;
  run.status = p.WaitOrKill(10);
  EXPECT_TRUE(run.status.finished) << Dump(p);
  run.out = p.OutLines();
  run.err = p.err();
  return run;
}

constexpr const char* kGood =
    "MYCALL N0CALL-10\r\nMYALIAS RELAY\r\nUIFLOOD WIDE\r\nBP WIDE2-1\r\nCOMPORTA 1\r\n"
    "BAUDA 9600\r\nPORTA 2000000000000000\r\nB 1800\r\nHOLD 30\r\n";

TEST(CheckE2e, ReportsEachProblemWithItsFixAndTheExitStatus) {
  struct Case {
    const char* what;
    const char* fileName;
    std::string contents;
    std::string com1;  // the link COM1 in the directory points at ("" : none; "pty": a pty)
    std::vector<std::string> args;
    Lines out;
    int code;
  };
  const std::vector<Case> cases{
      {"sound, COM1 a pty",
       "SKYRELAY.INI",
       kGood,
       "pty",
       {},
       {"skyrelay-check: 0 errors, 0 warnings"},
       0},
      {"a case-blind name, a dangling COM1",
       "skyrelay.ini",
       kGood,
       "/nonexistent/ttyUSB0",
       {},
       {"error: port A: the station stops with \"Device unavailable\": COM1 (./COM1 -> "
        "/nonexistent/ttyUSB0): No such file or directory: /nonexistent/ttyUSB0 is not there; "
        "start the software TNC that makes it, or point COM1 at the TNC's device or pty",
        "skyrelay-check: 1 error, 0 warnings"},
       1},
      {"LF line ends after a byte-order mark, as a Linux editor may save them",
       "SKYRELAY.INI",
       "\xEF\xBB\xBFMYCALL N0CALL-10\nMYALIAS RELAY\nUIFLOOD WIDE\nBP WIDE2-1\nCOMPORTA 1\n"
       "BAUDA 9600\nPORTA 2000000000000000\nB 1800\nHOLD 30\n",
       "pty",
       {},
       {"warning: SKYRELAY.INI begins with a UTF-8 byte-order mark (0xEF 0xBB 0xBF): the "
        "station skips it, other programs may read it as part of the first key; save the file "
        "as UTF-8 without BOM (or as plain ASCII)",
        "skyrelay-check: 0 errors, 1 warning"},
       0},
      {"warnings only, quiet",
       "SKYRELAY.INI",
       std::string(kGood) + "HOLDD 2\r\n",
       "pty",
       {"--quiet"},
       {},
       0},
      {"an error, quiet",
       "SKYRELAY.INI",
       "MYCALL N0CALL-10\r\nHOLDD 2\r\n",
       "",
       {"--quiet"},
       {"error: BP is empty: the station's own frames (startup frame, identification) then "
        "carry an all-blank digipeater address, which Dire Wolf rejects as invalid AX.25; set a "
        "beacon path, e.g. BP WIDE2-1"},
       1},
      {"operator bytes escaped",
       "SKYRELAY.INI",
       "MYCALL N0CALL-10\r\nBP WIDE2-1\r\nUIFLOOD WIDE\r\nHOLD 30\r\nMYALIAS1 \x1B[2J\r\n",
       "",
       {},
       {"warning: MYALIAS1 \\x1B[2J: the call holds characters other than A-Z and 0-9 "
        "(\"\\x1B\", \"[\"), which AX.25 calls do not carry; write it in letters and digits only",
        "skyrelay-check: 0 errors, 1 warning"},
       0},
      {"no SKYRELAY.INI",
       "",
       "",
       "",
       {},
       {"error: File not found (SKYRELAY.INI in the current directory): the station stops at "
        "start-up; name the station's working directory (e.g. skyrelay-check /etc/skyrelay), "
        "or run the check in it",
        "skyrelay-check: 1 error, 0 warnings"},
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    Pty pty;
    if (*c.fileName) {
      ASSERT_TRUE(dir.WriteFile(c.fileName, c.contents));
    }
    if (c.com1 == "pty") {
      ASSERT_TRUE(pty.ok());
      ASSERT_TRUE(dir.Symlink("COM1", pty.slaveName()));
    } else if (!c.com1.empty()) {
      ASSERT_TRUE(dir.Symlink("COM1", c.com1));
    }
    CheckRun run = Check(dir, c.args);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(run.status.exited && run.status.code == c.code) << Describe(run.status);
  }
}

TEST(CheckE2e, UsageAndHelp) {
  ScratchDir dir;
  CheckRun help = Check(dir, {"--help"});
  EXPECT_TRUE(help.status.exited && help.status.code == 0);
  ASSERT_FALSE(help.out.empty());
  EXPECT_EQ(help.out[0], "Usage: skyrelay-check [--quiet] [DIR | FILE]");
  CheckRun bad = Check(dir, {"--frobnicate"});
  EXPECT_TRUE(bad.status.exited && bad.status.code == 2) << Describe(bad.status);
  EXPECT_EQ(bad.err.substr(0, bad.err.find('\n')), "skyrelay-check: unknown argument --frobnicate");
}

// The dry run reads the same file and opens nothing: COM1 a pty whose other side receives
// no byte, COM2 a dangling link that would stop the station.
TEST(CheckE2e, DryRunAnswersWithoutOpeningAPort) {
  ScratchDir dir;
  Pty pty;
  ASSERT_TRUE(pty.ok());
  ASSERT_TRUE(dir.WriteIni(std::string(kGood) + "COMPORTB 2\r\nPORTB TNC\r\n"));
  ASSERT_TRUE(dir.Symlink("COM1", pty.slaveName()));
  ASSERT_TRUE(dir.Symlink("COM2", "/nonexistent/ttyUSB1"));
  const Lines expected{
      "try: N1ABC-7>APRS,WIDE2-2:>hello",
      " IN:N1ABC-7>APRS,WIDE2-2/0:>hello",
      "OUTA:N1ABC-7>APRS,N0CALL-10*,WIDE2-1/0:>hello",
      "SERB:N1ABC-7>APRS,N0CALL-10*,WIDE2-1/0:>hello",
      "=> the frame heard goes to port B as monitor text (TNC mode)",
      "=> sent: 1 KISS copy, 1 to TNC-mode links",
      "",
      "try: N1ABC-7>APRS,RPT*,WIDE2-1:>hello",
      " IN:N1ABC-7>APRS,RPT*,WIDE2-1/0:>hello",
      "=> the frame heard goes to port B as monitor text (TNC mode)",
      "=> held back: a duplicate of an earlier frame of this run (HOLD 30)",
      "",
      "try: A>APRS,XYZ:\\x1B[2J",
      " IN:A>APRS,XYZ/0:\\x1B[2J",
      "=> the frame heard goes to port B as monitor text (TNC mode)",
      "=> not repeated: no entry for this station: XYZ, the first entry not yet repeated, is not "
      "the own call or an alias, nor a flood or trace alias with hops left or a configured "
      "direction",
  };
  const std::string frames[] = {"N1ABC-7>APRS,WIDE2-2:>hello", "N1ABC-7>APRS,RPT*,WIDE2-1:>hello",
                                "A>APRS,XYZ:\x1B[2J"};
  CheckRun args = Check(dir, {"--try", frames[0], frames[1], frames[2]});
  EXPECT_TRUE(args.status.exited && args.status.code == 0) << Describe(args.status);
  EXPECT_EQ(args.out, expected);

  CheckRun file =
      Check(dir, {"--try-file", "-"}, frames[0] + "\r\n" + frames[1] + "\n\n" + frames[2] + "\n");
  EXPECT_TRUE(file.status.exited && file.status.code == 0) << Describe(file.status);
  EXPECT_EQ(file.out, expected);

  pty.ReadFor(0.2);
  EXPECT_EQ(pty.received(), "");

  CheckRun junk = Check(dir, {"--try", "no colon"});
  EXPECT_TRUE(junk.status.exited && junk.status.code == 1) << Describe(junk.status);
  EXPECT_EQ(junk.out,
            (Lines{"try: no colon", "=> not monitor text: no \":\" before the information field"}));
}

// The shipped example with the lines of `keys` turned on: each must be there exactly once,
// commented out ("; KEY value"), and not on already.
std::string TurnedOn(const std::string& example, const std::vector<std::string>& keys) {
  std::string enabled = example;
  for (const std::string& key : keys) {
    SCOPED_TRACE(key);
    size_t commented = 0;
    for (size_t at = 0; (at = enabled.find("\n; " + key + " ", at)) != std::string::npos; ++at) {
      ++commented;
    }
    EXPECT_EQ(commented, 1u);
    EXPECT_EQ(enabled.find("\n" + key + " "), std::string::npos) << "on in the example";
    size_t line = enabled.find("\n; " + key + " ");
    if (line != std::string::npos) enabled.erase(line + 1, 2);
  }
  return enabled;
}

// The shipped example, with an own call put in: a sound file that sets no direction (a frame
// asking for any of the eight is not repeated), and each protection key written once,
// commented out, with a value the station takes once the "; " goes.
TEST(CheckE2e, ShippedExampleSetsNoDirectionAndOffersEveryProtectionOff) {
  const std::string example = ReadFile(SourceDir() + "/SKYRELAY.INI.example");
  ASSERT_FALSE(example.empty());
  const std::string ownCall = "MYCALL N0CALL-10\r\n";
  ScratchDir dir;
  Pty pty;
  ASSERT_TRUE(pty.ok());
  ASSERT_TRUE(dir.Symlink("COM1", pty.slaveName()));
  ASSERT_TRUE(dir.WriteIni(example + ownCall));
  CheckRun sound = Check(dir, {});
  EXPECT_TRUE(sound.status.exited && sound.status.code == 0) << Describe(sound.status);
  EXPECT_EQ(sound.out, (Lines{"skyrelay-check: 0 errors, 0 warnings"}));

  std::vector<std::string> args{"--try"};
  for (const char* alias : {"WIDE", "TRACE"}) {
    for (int ssid = 8; ssid <= 15; ++ssid) {
      args.push_back("N1ABC-7>APRS," + std::string(alias) + "-" + std::to_string(ssid) + ":>x");
    }
  }
  CheckRun directions = Check(dir, args);
  Lines verdicts;
  for (const std::string& line : directions.out) {
    if (line.rfind("=> ", 0) == 0) verdicts.push_back(line.substr(0, line.find(':')));
  }
  EXPECT_EQ(verdicts, Lines(args.size() - 1, "=> not repeated"))
      << ::testing::PrintToString(directions.out);

  const std::string enabled =
      TurnedOn(example, {"HOPLIMIT", "HOPACTION", "SRCRATE", "RATE", "DIRECTONLY", "VISCOUS"});
  ASSERT_TRUE(dir.WriteIni(enabled + ownCall));
  CheckRun on = Check(dir, {});
  EXPECT_TRUE(on.status.exited && on.status.code == 0) << Describe(on.status);
  EXPECT_EQ(on.out, (Lines{"skyrelay-check: 0 errors, 0 warnings"}));
  CheckRun tried =
      Check(dir, {"--try", "N1ABC-7>APRS,WIDE3-3:>x", "N1ABC-7>APRS,N1XYZ*,WIDE2-1:>y"});
  for (const char* line : {"HOP LIMIT 2: WIDE3-3 TRAPPED", "VISCOUS DELAY: HELD FOR 5 S",
                           "DIRECT ONLY: HEARD THROUGH A DIGIPEATER, NOT REPEATED"}) {
    EXPECT_TRUE(std::find(tried.out.begin(), tried.out.end(), line) != tried.out.end())
        << line << "\n"
        << ::testing::PrintToString(tried.out);
  }
}

// The shipped example offers the iGate and the beacons off: each of their keys written once,
// commented out, with a value the station takes once the "; " goes. Turned on (the server
// a loopback one in place of the APRS-IS round robin), the file checks clean, logs in
// receive-only and sends the beacons and telemetry its lines describe.
TEST(CheckE2e, ShippedExampleOffersTheIgateAndTheBeaconsOff) {
  const std::string example = ReadFile(SourceDir() + "/SKYRELAY.INI.example");
  ASSERT_FALSE(example.empty());
  std::vector<std::string> keys(std::begin(config::kIgateKeys), std::end(config::kIgateKeys));
  keys.insert(keys.end(), {"PBEACON", "CBEACON", "TELEMETRY"});
  std::string enabled = TurnedOn(example, keys);
  testing::TcpServer server;
  ASSERT_TRUE(server.listening());
  const std::string loopback = "127.0.0.1:" + std::to_string(server.port());
  const size_t named = enabled.find("IGSERVER rotate.aprs2.net\r\n");
  ASSERT_NE(named, std::string::npos);
  enabled.replace(named + 9, 16, loopback);

  ScratchDir dir;
  Pty pty;
  ASSERT_TRUE(pty.ok());
  ASSERT_TRUE(dir.Symlink("COM1", pty.slaveName()));
  ASSERT_TRUE(dir.WriteIni(enabled + "MYCALL N0CALL-10\r\n"));
  CheckRun on = Check(dir, {});
  EXPECT_TRUE(on.status.exited && on.status.code == 0) << Describe(on.status);
  EXPECT_EQ(on.out,
            (Lines{"note: IGLOGIN N0CALL-10 -1: an unverified login: the station reads from "
                   "APRS-IS and gates nothing to it",
                   "note: IGSERVER " + loopback + ": a server answers at 127.0.0.1 port " +
                       std::to_string(server.port()) + " (connected and closed, nothing sent)",
                   "skyrelay-check: 0 errors, 0 warnings"}));

  CheckRun tried = Check(dir, {"--try", "N1ABC-7>APRS,WIDE1-1:>hello"});
  EXPECT_TRUE(tried.status.exited && tried.status.code == 0) << Describe(tried.status);
  for (const char* line :
       {"PBEACON 1: first 1 min after start-up, then every 30 min",
        "   OUTA:N0CALL-10>APRS,WIDE2-1/0:!4903.50N/07201.75W#PHG3130SkyRelay digipeater",
        "   OUTA:N0CALL-10>APRS/0:>SkyRelay APRS digipeater",
        "   to APRS-IS: N0CALL-10>APRS,TCPIP*:T#000,000,000,000,000,000,00000000",
        "=> not gated: the server has not verified the login (IGLOGIN passcode)"}) {
    EXPECT_TRUE(std::find(tried.out.begin(), tried.out.end(), line) != tried.out.end())
        << line << "\n"
        << ::testing::PrintToString(tried.out);
  }
}

}  // namespace
}  // namespace skyrelay::e2e
