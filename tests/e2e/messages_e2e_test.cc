// What an operator reads from the three programs: --help and --version everywhere, the check
// pointed at the station's directory or file, the check and the station refusing the same
// devices in the same words, sd-daemon priorities under the journal, and failure lines that
// stay short whatever bytes the file holds.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <iostream>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "tests/e2e/harness.h"

namespace skyrelay::e2e {
namespace {

using Lines = std::vector<std::string>;

std::string Dump(const Process& p) { return "stdout:\n" + p.out() + "\nstderr:\n" + p.err(); }

std::string Check() { return CheckPath(); }
std::string Report() { return ReportPath(); }

constexpr const char* kGood =
    "MYCALL N0CALL-10\r\nUIFLOOD WIDE\r\nBP WIDE2-1\r\nCOMPORTA 1\r\nBAUDA 9600\r\n"
    "PORTA 2000000000000000\r\nB 1800\r\nHOLD 30\r\n";

struct Outcome {
  ExitStatus status;
  std::string out;
  std::string err;
};

Outcome RunIn(const std::string& dir, const std::string& program, std::vector<std::string> args) {
  Process p(dir, std::move(args), Console::kPipes, program);
  EXPECT_TRUE(p.started());
  p.CloseStdin();
  Outcome run;
  run.status = p.WaitOrKill(10);
  EXPECT_TRUE(run.status.finished) << Dump(p);
  run.out = p.out();
  run.err = p.err();
  return run;
}

TEST(Programs, HelpAndVersion) {
  ScratchDir dir;
  for (const auto& [name, program] : std::vector<std::pair<std::string, std::string>>{
           {"skyrelay", BinaryPath()}, {"skyrelay-check", Check()}, {"skyrelay-report", Report()}}) {
    SCOPED_TRACE(name);
    Outcome help = RunIn(dir.path(), program, {"--help"});
    EXPECT_TRUE(help.status.exited && help.status.code == 0) << Describe(help.status);
    EXPECT_EQ(help.out.rfind("Usage: " + name, 0), 0u) << help.out;
    EXPECT_EQ(help.err, "");
    Outcome version = RunIn(dir.path(), program, {"--version"});
    EXPECT_TRUE(version.status.exited && version.status.code == 0) << Describe(version.status);
    EXPECT_TRUE(std::regex_search(version.out,
                                  std::regex("^" + name + " (SKYRELAY\\(11\\) )?[0-9]+\\.[0-9]+\\.[0-9]+")))
        << version.out;
    EXPECT_EQ(version.err, "");
  }
}

// Named from elsewhere, the check reads the station's file and looks for COM1 beside it, as
// the station started in that directory does; the report reads the same file.
TEST(Check, TakesTheStationsDirectoryOrFile) {
  ScratchDir elsewhere, station;
  Pty pty;
  ASSERT_TRUE(pty.ok());
  ASSERT_TRUE(station.WriteIni(kGood));
  ASSERT_TRUE(station.Symlink("COM1", pty.slaveName()));
  // The current directory holds a COM1 the station in `station` would not use.
  ASSERT_TRUE(elsewhere.Symlink("COM1", "/nonexistent/ttyUSB0"));
  ASSERT_TRUE(elsewhere.WriteFile("frames", "N1ABC>APRS,WIDE2-2:hi\n"));
  for (const std::string& named : {station.path(), station.path() + "/", station.path() + "/SKYRELAY.INI"}) {
    SCOPED_TRACE(named);
    Outcome run = RunIn(elsewhere.path(), Check(), {named});
    EXPECT_EQ(run.out, "skyrelay-check: 0 errors, 0 warnings\n") << run.err;
    EXPECT_TRUE(run.status.exited && run.status.code == 0) << Describe(run.status);
  }
  // A file of another name is read as named; FRAMES is named from where the check started.
  ASSERT_TRUE(station.WriteFile("draft.ini", std::string(kGood) + "HOLD 0\r\n"));
  Outcome draft = RunIn(elsewhere.path(), Check(), {station.path() + "/draft.ini", "--try-file", "frames"});
  EXPECT_TRUE(draft.status.exited && draft.status.code == 0) << Describe(draft.status) << draft.err;
  EXPECT_NE(draft.out.find("OUTA:N1ABC>APRS,N0CALL-10*,WIDE2-1/0:hi"), std::string::npos)
      << draft.out;
  Outcome absent = RunIn(elsewhere.path(), Check(), {elsewhere.path()});
  EXPECT_EQ(absent.out,
            "error: File not found (SKYRELAY.INI in " + elsewhere.path() +
                "): the station stops at start-up; name the station's working directory (e.g. "
                "skyrelay-check /etc/skyrelay), or run the check in it\n"
                "skyrelay-check: 1 error, 0 warnings\n");
  EXPECT_TRUE(absent.status.exited && absent.status.code == 1) << Describe(absent.status);

  Outcome report = RunIn(elsewhere.path(), Report(), {"--json", "--config", station.path()});
  EXPECT_TRUE(report.status.exited && report.status.code == 0) << Describe(report.status) << report.err;
  Outcome noConfig = RunIn(elsewhere.path(), Report(), {"--json", "--config", elsewhere.path()});
  EXPECT_TRUE(noConfig.status.exited && noConfig.status.code == 1) << Describe(noConfig.status);
  EXPECT_EQ(noConfig.err, "skyrelay-report: cannot read " + elsewhere.path() +
                              ": File not found (SKYRELAY.INI in " + elsewhere.path() + ")\n");
}

// Whatever COM1 leads to, the check run before the station (the unit's ExecStartPre) fails
// exactly where the station would, with the station's two lines as its one error.
TEST(CheckAndStation, RefuseTheSameDevicesInTheSameWords) {
  struct Case {
    const char* name;
    std::function<void(ScratchDir&, Pty&)> setUp;
  };
  const Case cases[] = {
      {"the null device", [](ScratchDir& d, Pty&) { EXPECT_TRUE(d.Symlink("COM1", "/dev/null")); }},
      {"the controlling terminal",
       [](ScratchDir& d, Pty&) { EXPECT_TRUE(d.Symlink("COM1", "/dev/tty")); }},
      {"a directory", [](ScratchDir& d, Pty&) { EXPECT_TRUE(d.Symlink("COM1", "/tmp")); }},
      {"a software TNC's link left behind",
       [](ScratchDir& d, Pty&) {
         EXPECT_TRUE(d.Symlink("kisstnc", "/dev/pts/999999"));
         EXPECT_TRUE(d.Symlink("COM1", d.path() + "/kisstnc"));
       }},
      {"a pty of another user",
       [](ScratchDir& d, Pty& pty) {
         EXPECT_TRUE(d.Symlink("kisstnc", pty.slaveName()));
         EXPECT_TRUE(d.Symlink("COM1", d.path() + "/kisstnc"));
         EXPECT_EQ(chmod(pty.slaveName().c_str(), 0600), 0);
       }},
  };
  // Both run as an unprivileged user, so file modes apply: as root, through setpriv, on
  // copies that user can reach wherever the build directory is.
  const bool root = geteuid() == 0;
  if (root && access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "setpriv is not installed";
  const ProgramCopy stationCopy(BinaryPath());
  const ProgramCopy checkCopy(Check());
  if (root) {
    ASSERT_TRUE(stationCopy.ok()) << "other users cannot run the copy " << stationCopy.path();
    ASSERT_TRUE(checkCopy.ok()) << "other users cannot run the copy " << checkCopy.path();
  }
  auto unprivileged = [root](const std::string& dir, const ProgramCopy& copy,
                             std::vector<std::string> args) {
    if (!root) return RunIn(dir, copy.path(), std::move(args));
    args.insert(args.begin(), {"--reuid=65534", "--regid=65534", "--clear-groups", copy.path()});
    return RunIn(dir, "/usr/bin/setpriv", std::move(args));
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    Pty pty;
    ASSERT_TRUE(pty.ok());
    ASSERT_TRUE(dir.WriteIni(kGood));
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    ASSERT_EQ(chmod((dir.path() + "/SKYRELAY.INI").c_str(), 0644), 0);
    c.setUp(dir, pty);
    if (std::string(c.name) == "a pty of another user" && !root) {  // it is our pty
      std::cout << "not run: " << c.name << " (not root: both run as this user, with no "
                << "other user to switch to)\n";
      continue;
    }
    Outcome station = unprivileged(dir.path(), stationCopy, {});
    EXPECT_TRUE(station.status.exited && station.status.code == 1) << Describe(station.status);
    Lines lines = SplitLines(station.err);
    ASSERT_EQ(lines.size(), 2u) << station.err;
    Outcome check = unprivileged(dir.path(), checkCopy, {"--quiet"});
    EXPECT_TRUE(check.status.exited && check.status.code == 1) << Describe(check.status);
    EXPECT_EQ(check.out,
              "error: port A: the station stops with \"" + lines[0] + "\": " + lines[1] + "\n");
  }
}

// The shell names its own stderr (or stdout) in JOURNAL_STREAM, as systemd names the stream
// it gives a service, then becomes the program.
Outcome UnderJournal(const std::string& dir, const std::string& program, const std::string& fd,
                 std::vector<std::string> args) {
  std::vector<std::string> shell{
      "-c", "JOURNAL_STREAM=$(stat -L -c %d:%i /proc/$$/fd/" + fd + ") exec \"$0\" \"$@\"",
      program};
  shell.insert(shell.end(), args.begin(), args.end());
  return RunIn(dir, "/bin/sh", shell);
}

TEST(Journal, FailuresAndWarningsCarryTheirPriority) {
  ScratchDir dir;
  ASSERT_TRUE(dir.WriteIni("MYCALL N0CALL-1\r\nBP WIDE2-1\r\nUIFLOOD WIDE\r\nCOMPORTA 1\r\n"));
  ASSERT_TRUE(dir.Symlink("COM1", "/nonexistent/ttyUSB0"));
  Outcome station = UnderJournal(dir.path(), BinaryPath(), "2", {});
  EXPECT_TRUE(station.status.exited && station.status.code == 1) << Describe(station.status);
  EXPECT_EQ(SplitLines(station.err),
            (Lines{"<3>Device unavailable",
                   "<3>COM1 (./COM1 -> /nonexistent/ttyUSB0): No such file or directory: "
                   "/nonexistent/ttyUSB0 is not there; start the software TNC that makes it, or "
                   "point COM1 at the TNC's device or pty"}));

  Outcome check = UnderJournal(dir.path(), Check(), "1", {});
  EXPECT_TRUE(check.status.exited && check.status.code == 1) << Describe(check.status);
  Lines out = SplitLines(check.out);
  ASSERT_EQ(out.size(), 3u) << check.out;
  EXPECT_EQ(out[0].rfind("<4>warning: HOLD is not set", 0), 0u) << out[0];
  EXPECT_EQ(out[1].rfind("<3>error: port A: the station stops with", 0), 0u) << out[1];
  EXPECT_EQ(out[2], "skyrelay-check: 1 error, 1 warning");
  Outcome usage = UnderJournal(dir.path(), Check(), "2", {"--frobnicate"});
  EXPECT_EQ(usage.err.rfind("<3>skyrelay-check: unknown argument --frobnicate\n<3>Usage:", 0), 0u)
      << usage.err;

  // A stream other than the one named is no journal: no prefix.
  Process plain(dir.path(), {"-c", "JOURNAL_STREAM=1:1 exec \"$0\"", BinaryPath()},
                Console::kPipes, "/bin/sh");
  plain.WaitOrKill(10);
  EXPECT_EQ(plain.ErrLines().at(0), "Device unavailable");
}

// 300 kB of random bytes on the end of the file (no line end and no Ctrl-Z among them, so
// they all join the last value): the failure lines and the check's findings stay short and say how
// much they left out.
TEST(HostileBytes, MessagesStayShort) {
  std::mt19937 random(18);
  std::string junk;
  while (junk.size() < 300'000) {
    char byte = static_cast<char>(random() & 0xFF);
    if (byte != '\r' && byte != '\n' && byte != '\x1A') junk += byte;
  }
  struct Case {
    const char* name;
    std::string ini;
  };
  const Case cases[] = {
      {"a rate", std::string(kGood) + "BAUDA 96" + junk},
      {"a path", std::string(kGood) + "BP WIDE2-1,W" + junk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    Pty pty;
    ASSERT_TRUE(pty.ok());
    ASSERT_TRUE(dir.WriteIni(c.ini));
    ASSERT_TRUE(dir.Symlink("COM1", pty.slaveName()));
    Outcome station = RunIn(dir.path(), BinaryPath(), {});
    EXPECT_TRUE(station.status.exited && station.status.code == 1) << Describe(station.status);
    EXPECT_LT(station.err.size(), 1000u) << station.err.substr(0, 2000);
    EXPECT_NE(station.err.find(" more bytes)"), std::string::npos) << station.err;
    Outcome check = RunIn(dir.path(), Check(), {});
    for (const std::string& line : SplitLines(check.out)) EXPECT_LT(line.size(), 1000u) << line;
    EXPECT_NE(check.out.find(" more bytes)"), std::string::npos) << check.out.substr(0, 2000);
  }
}

}  // namespace
}  // namespace skyrelay::e2e
