// End-to-end runs of the real binary: start-up from SKYRELAY.INI, the running clock, the stop
// by F10 and by signals, failures on stderr, the arguments, the serial links over ptys, and
// idling without spinning.
#include <gtest/gtest.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>

#include "tests/e2e/harness.h"

namespace skyrelay::e2e {
namespace {

const std::string kBanner = " SKYRELAY(11) initalized - Press <F10> to exit";
const std::string kF10("\0D", 2);
// CR LF line ends, as an operator's editor writes them; no serial link.
const std::string kIni = "MYCALL n0call\r\nB 600\r\n";

bool IsClockPrefixed(const std::string& line) {
  static const std::regex clock("^([01][0-9]|2[0-3]):[0-5][0-9]:[0-5][0-9] .*");
  return std::regex_match(line, clock);
}

// Seconds since midnight of "hh:mm:ss" at the start of `line`.
int ClockSeconds(const std::string& line) {
  return std::stoi(line.substr(0, 2)) * 3600 + std::stoi(line.substr(3, 2)) * 60 +
         std::stoi(line.substr(6, 2));
}

int LocalSecondsNow() {
  time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  return local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
}

std::string Dump(const Process& p) { return "stdout:\n" + p.out() + "\nstderr:\n" + p.err(); }

// The lines of a stop: the empty console line (on its row only the clock may stand) and the
// exit line with the clock. Returns the index of the exit line, or -1.
int FindExitLines(const std::vector<std::string>& lines) {
  static const std::regex exitLine("^[0-9][0-9]:[0-9][0-9]:[0-9][0-9] EXITING SKYRELAY$");
  static const std::regex emptyLine("^([0-9][0-9]:[0-9][0-9]:[0-9][0-9])? *$");
  for (size_t i = 1; i < lines.size(); ++i) {
    if (std::regex_match(lines[i], exitLine) && std::regex_match(lines[i - 1], emptyLine)) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

TEST(Foundation, MissingIniFailsWithFileNotFound) {
  ScratchDir dir;
  dir.WriteFile("SKYRELAY.INI.bak", kIni);  // a near name is not the file
  Process p(dir.path());
  ASSERT_TRUE(p.started());
  ExitStatus status = p.WaitOrKill(10);
  EXPECT_TRUE(status.exited && status.code == 1) << Describe(status);
  EXPECT_EQ(p.out(), "");
  ASSERT_FALSE(p.ErrLines().empty());
  EXPECT_EQ(p.ErrLines()[0], "File not found");
  EXPECT_LE(p.ErrLines().size(), 2u);
}

TEST(Foundation, IniFailuresOtherThanMissingNameTheirReason) {
  ScratchDir dir;
  ASSERT_EQ(mkdir((dir.path() + "/SKYRELAY.INI").c_str(), 0755), 0);
  Process p(dir.path());
  ExitStatus status = p.WaitOrKill(10);
  EXPECT_TRUE(status.exited && status.code == 1) << Describe(status);
  EXPECT_EQ(p.out(), "");
  ASSERT_FALSE(p.ErrLines().empty());
  EXPECT_EQ(p.ErrLines()[0], "Is a directory");
}

// The start-up lines, the running clock and the stop by F10 from a pipe.
TEST(Foundation, StartsFromIniShowsClockAndStopsOnF10) {
  ScratchDir dir;
  ASSERT_TRUE(dir.WriteIni(kIni));
  Process p(dir.path());
  ASSERT_TRUE(p.started());
  ASSERT_TRUE(p.ReadStdoutUntil(kBanner + "\n", 10)) << Dump(p);
  std::vector<std::string> lines = p.OutLines();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "READING SKYRELAY.INI FILE");
  EXPECT_EQ(lines[1], "     MYCALL n0call");
  EXPECT_EQ(lines[2], "     B 600");

  // Nothing is printed while the station idles, so give it time for timer events.
  p.ReadFor(2.5);
  ASSERT_TRUE(p.WriteStdin(kF10));
  ExitStatus status = p.WaitOrKill(10);
  EXPECT_TRUE(status.exited && status.code == 0) << Describe(status) << Dump(p);
  EXPECT_EQ(p.err(), "");
  lines = p.OutLines();
  int exitAt = FindExitLines(lines);
  ASSERT_GE(exitAt, 0) << Dump(p);
  EXPECT_EQ(exitAt, static_cast<int>(lines.size()) - 1) << "the exit line is the last";
  // Every line after the banner was written after a timer event: it begins with the clock,
  // which is the local time of day.
  auto banner = std::find(lines.begin(), lines.end(), kBanner);
  ASSERT_NE(banner, lines.end());
  for (auto it = banner + 1; it != lines.end(); ++it) {
    if (it->find_first_not_of(' ') == std::string::npos) continue;
    EXPECT_TRUE(IsClockPrefixed(*it)) << *it;
  }
  int drift = std::abs(ClockSeconds(lines[exitAt]) - LocalSecondsNow());
  EXPECT_LE(std::min(drift, 86400 - drift), 5) << lines[exitAt];
}

// A DOS name is case-blind: skyrelay.ini is read when SKYRELAY.INI is absent.
TEST(Foundation, ReadsIniNamedInOtherCase) {
  ScratchDir dir;
  ASSERT_TRUE(dir.WriteFile("SkyRelay.ini", "MYCALL n0call\r\n"));
  Process p(dir.path());
  ASSERT_TRUE(p.ReadStdoutUntil(kBanner + "\n", 10)) << Dump(p);
  EXPECT_EQ(p.OutLines()[1], "     MYCALL n0call");
  ASSERT_TRUE(p.Signal(SIGTERM));
  EXPECT_EQ(p.WaitOrKill(10).code, 0);
}

// SIGINT, SIGTERM and SIGHUP stop the station as F10 does: its lines, exit status 0.
TEST(Foundation, StopSignalsStopLikeF10) {
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(sig));
    ScratchDir dir;
    ASSERT_TRUE(dir.WriteIni(kIni));
    Process p(dir.path());
    ASSERT_TRUE(p.ReadStdoutUntil(kBanner + "\n", 10)) << Dump(p);
    p.ReadFor(1.2);  // past the first timer event, so the exit line carries the clock
    ASSERT_TRUE(p.Signal(sig));
    ExitStatus status = p.WaitOrKill(10);
    EXPECT_TRUE(status.exited && status.code == 0) << Describe(status);
    EXPECT_EQ(p.err(), "");
    std::vector<std::string> lines = p.OutLines();
    int exitAt = FindExitLines(lines);
    EXPECT_EQ(exitAt, static_cast<int>(lines.size()) - 1) << Dump(p);
  }
}

TEST(Foundation, ArgumentsHelpVersionAndStray) {
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string outHas;   // on stdout
    std::string errLine;  // the one stderr line, or empty for none
  };
  const std::string noArgs =
      "skyrelay takes no arguments but its options (skyrelay --help); it reads SKYRELAY.INI in "
      "the current directory";
  const Case cases[] = {
      {{"--help"}, 0, "SKYRELAY.INI", ""},
      {{"--version"}, 0, "SKYRELAY(11)", ""},
      {{"-v"}, 2, "", noArgs},
      {{"SKYRELAY.INI"}, 2, "", noArgs},
      {{"--help", "x"}, 2, "", noArgs},
      {{""}, 2, "", noArgs},
      {{"--events"}, 2, "", noArgs},
      {{"--events", ""}, 2, "", noArgs},
      {{"--events", "a", "--events", "b"}, 2, "", noArgs},
      {{"--events", "a", "b"}, 2, "", noArgs},
  };
  ScratchDir dir;  // no SKYRELAY.INI: none of these may try to run the station
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " ..." : ""));
    Process p(dir.path(), c.args);
    ExitStatus status = p.WaitOrKill(10);
    EXPECT_TRUE(status.exited && status.code == c.code) << Describe(status);
    if (c.errLine.empty()) {
      EXPECT_EQ(p.err(), "");
      EXPECT_NE(p.out().find(c.outHas), std::string::npos) << p.out();
    } else {
      EXPECT_EQ(p.out(), "");
      EXPECT_EQ(p.ErrLines(), std::vector<std::string>{c.errLine});
    }
  }
}

// At the end of keyboard input the station runs on, and neither an open idle pipe, nor a
// closed one, nor a log reader that has gone away makes it spin: idle CPU stays well under
// 1% of one processor, and each still stops on SIGTERM with status 0.
TEST(Foundation, IdlesWithoutSpinningAndRunsOnAfterEndOfInput) {
  ScratchDir dir;
  ASSERT_TRUE(dir.WriteIni(kIni));
  const char* names[] = {"stdin open", "stdin at end of input", "stdout reader gone"};
  Process open(dir.path());
  Process closed(dir.path());
  Process noReader(dir.path());
  closed.CloseStdin();
  Process* runs[] = {&open, &closed, &noReader};
  for (Process* p : runs) ASSERT_TRUE(p->ReadStdoutUntil(kBanner + "\n", 10)) << Dump(*p);
  // A command after the reader has gone: its lines meet the broken pipe.
  noReader.CloseStdout();
  ASSERT_TRUE(noReader.WriteStdin("bauda\r"));
  open.ReadFor(1);
  double before[3], after[3];
  for (int i = 0; i < 3; ++i) before[i] = CpuSeconds(runs[i]->pid());
  timespec start{}, end{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  open.ReadFor(10);
  clock_gettime(CLOCK_MONOTONIC, &end);
  double wall = static_cast<double>(end.tv_sec - start.tv_sec) +
                static_cast<double>(end.tv_nsec - start.tv_nsec) / 1e9;
  for (int i = 0; i < 3; ++i) after[i] = CpuSeconds(runs[i]->pid());
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(names[i]);
    ASSERT_GE(before[i], 0);
    ASSERT_GE(after[i], 0);
    EXPECT_LT(after[i] - before[i], 0.01 * wall) << "CPU " << after[i] - before[i] << " s in " << wall << " s";
    EXPECT_FALSE(runs[i]->Wait(0).finished) << "the station stopped";
    ASSERT_TRUE(runs[i]->Signal(SIGTERM));
    ExitStatus status = runs[i]->WaitOrKill(10);
    EXPECT_TRUE(status.exited && status.code == 0) << Describe(status) << Dump(*runs[i]);
  }
  EXPECT_EQ(noReader.err(), "");
}

// ---- Serial links over pseudo-terminals

std::string PortIni(const std::string& mode) {
  return "MYCALL N0CALL\r\nCOMPORTA 1\r\nBAUDA 9600\r\nPORTA " + mode + "\r\n";
}

TEST(Foundation, ComPortFailuresEndTheRun) {
  struct Case {
    const char* name;
    std::function<bool(ScratchDir&)> setUp;
    std::string firstErrLine;
  };
  const Case cases[] = {
      {"COM1 names a missing device",
       [](ScratchDir& d) { return d.Symlink("COM1", d.path() + "/no-such-tty"); }, "Device unavailable"},
      {"COM1 is a plain file", [](ScratchDir& d) { return d.WriteFile("COM1", "x"); }, "Device unavailable"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    ASSERT_TRUE(dir.WriteIni(PortIni("TNC")));
    ASSERT_TRUE(c.setUp(dir));
    Process p(dir.path());
    ExitStatus status = p.WaitOrKill(10);
    EXPECT_TRUE(status.exited && status.code == 1) << Describe(status);
    ASSERT_FALSE(p.ErrLines().empty()) << Dump(p);
    EXPECT_EQ(p.ErrLines()[0], c.firstErrLine);
    EXPECT_LE(p.ErrLines().size(), 2u);
    EXPECT_EQ(p.out().find(kBanner), std::string::npos) << "no banner after a failed open";
  }
}

// A KISS link gets the set-up frames byte for byte: raw, no CR/LF translation.
TEST(Foundation, KissLinkGetsSetupBytesUnchanged) {
  ScratchDir dir;
  Pty com1;
  ASSERT_TRUE(com1.ok());
  ASSERT_TRUE(dir.Symlink("COM1", com1.slaveName()));
  ASSERT_TRUE(dir.WriteIni(PortIni("2")));
  Process p(dir.path());
  const std::string setup("\xC0\x01\x32\xC0\x0D\xC0\x02\x3F\xC0\x0D\xC0\x03\x0A\xC0\x0D", 15);
  ASSERT_TRUE(com1.ReadUntil(setup, 10)) << Dump(p);
  EXPECT_EQ(com1.received().substr(0, setup.size()), setup);
  ASSERT_TRUE(p.ReadStdoutUntil(kBanner, 10)) << Dump(p);
  ASSERT_TRUE(p.Signal(SIGTERM));
  EXPECT_EQ(p.WaitOrKill(10).code, 0);
}

// A TNC-mode link echoes what it receives: the bytes flow both ways untranslated, XON/XOFF
// included (no software flow control). Closing the far side is a hang-up: "Device I/O error".
TEST(Foundation, TncLinkEchoesRawBytesAndHangUpIsAnIoError) {
  ScratchDir dir;
  Pty com1;
  ASSERT_TRUE(com1.ok());
  ASSERT_TRUE(dir.Symlink("COM1", com1.slaveName()));
  ASSERT_TRUE(dir.WriteIni(PortIni("TNC")));
  Process p(dir.path());
  ASSERT_TRUE(p.ReadStdoutUntil(kBanner, 10)) << Dump(p);
  const std::string typed("ab\x13\x11\x0A\x7F\xFF", 7);
  ASSERT_TRUE(com1.Write(typed));
  EXPECT_TRUE(com1.ReadUntil(typed, 10)) << com1.received();
  com1.CloseMaster();
  com1.CloseSlave();
  ExitStatus status = p.WaitOrKill(10);
  EXPECT_TRUE(status.exited && status.code == 1) << Describe(status) << Dump(p);
  ASSERT_FALSE(p.ErrLines().empty());
  EXPECT_EQ(p.ErrLines()[0], "Device I/O error");
}

}  // namespace
}  // namespace skyrelay::e2e
