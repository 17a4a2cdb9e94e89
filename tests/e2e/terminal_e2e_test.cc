// End-to-end runs of the real binary on a terminal: inside a detached tmux session of 80 x 25
// cells the station draws its screen with code page 437 glyphs, rewrites its clock in place
// (also through other terminfo entries and without UTF-8), and gives the terminal back (modes
// and the normal screen) on every way out: F10, END, a stop signal, a failure at start-up and
// a failure while running.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <regex>
#include <sstream>
#include <string>

#include "tests/e2e/harness.h"

namespace skyrelay::e2e {
namespace {

// The first log row (1-24) that begins with a clock, and its clock; -1 when none.
int ClockRow(const std::vector<std::string>& rows, std::string* clock) {
  static const std::regex prefix("^([0-9][0-9]:[0-9][0-9]:[0-9][0-9]).*");
  for (size_t i = 0; i < rows.size() && i < 24; ++i) {
    std::smatch m;
    if (std::regex_match(rows[i], m, prefix)) {
      *clock = m[1];
      return static_cast<int>(i);
    }
  }
  return -1;
}

// The clock appears at the start of a log row and is rewritten there, second by second.
void ExpectClockTicksInPlace(TmuxSession& tmux) {
  std::string first, later;
  int row = -1;
  ASSERT_TRUE(
      tmux.CaptureUntil([&](const auto& rows) { return (row = ClockRow(rows, &first)) >= 0; }, 5))
      << tmux.Screen();
  EXPECT_TRUE(tmux.CaptureUntil(
      [&](const auto& rows) { return ClockRow(rows, &later) == row && later != first; }, 5))
      << "row " << row + 1 << " kept " << first << "\n"
      << tmux.Screen();
}

// Runs the station in `dir` on the session's terminal; it writes its process id to
// station.pid. After it the shell shows its exit status and the terminal's modes.
bool StartStation(TmuxSession& tmux, const ScratchDir& dir) {
  if (!dir.WriteFile(
          "run.sh",
          "cd \"$1\" || exit 9\n"
          "LC_ALL=C.UTF-8 TERM=screen sh -c 'echo $$ > station.pid; exec \"$0\"' \"$2\"\n"
          "echo \"EXIT STATUS $?\"\n"
          "stty -a | tr ' ;' '\\n\\n' | grep -x -e icanon -e -icanon -e echo -e -echo"
          " | tr '\\n' ' '; echo MODES\n"
          "exec sleep 600\n")) {
    return false;
  }
  return tmux.Start("sh " + dir.path() + "/run.sh " + dir.path() + " " + BinaryPath());
}

pid_t StationPid(const ScratchDir& dir) {
  std::ifstream file(dir.path() + "/station.pid");
  pid_t pid = 0;
  file >> pid;
  return pid;
}

TEST(Terminal, DrawsGlyphsRewritesClockStopsOnF10AndRestoresTerminal) {
  if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
  ScratchDir dir;
  // The comment line holds a PC smiley and an escape sequence that would clear a terminal.
  ASSERT_TRUE(dir.WriteIni("MYCALL n0call\r\n; \x01 \x1B[2J\r\n"));
  TmuxSession tmux;
  ASSERT_TRUE(StartStation(tmux, dir));

  ASSERT_TRUE(tmux.UntilRowContaining("SKYRELAY(11) initalized - Press <F10> to exit"))
      << tmux.Screen();
  EXPECT_EQ(tmux.rows[0].rfind("READING SKYRELAY.INI FILE", 0), 0u) << tmux.Screen();
  EXPECT_TRUE(HasRowContaining(tmux.rows, "     ; ☺ ←[2J")) << tmux.Screen();

  ExpectClockTicksInPlace(tmux);
  if (HasFatalFailure()) return;

  ASSERT_TRUE(tmux.Keys({"F10"}));
  ASSERT_TRUE(tmux.UntilRowContaining("MODES")) << tmux.Screen();
  EXPECT_TRUE(HasRowContaining(tmux.rows, "EXIT STATUS 0")) << tmux.Screen();
  EXPECT_TRUE(HasRowContaining(tmux.rows, "icanon echo MODES")) << tmux.Screen();
  // The station's screen was the alternate one: after it the shell's screen is back.
  EXPECT_FALSE(HasRowContaining(tmux.rows, "initalized")) << tmux.Screen();
}

// Other terminfo entries and a locale without UTF-8 show the same screen, each through its
// own control strings (vt100's without their padding delays, and with no alternate screen):
// the PC's glyphs, or '?' where the locale has no Unicode, never the raw bytes.
TEST(Terminal, OtherEntriesAndLocalesShowTheSameScreen) {
  if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
  struct Case {
    const char* term;
    const char* locale;
    std::string comment;
  };
  const Case cases[] = {
      {"xterm-256color", "C.UTF-8", "     ; ☺ ←[2J"},
      {"vt100", "C", "     ; ? ?[2J"},
      {"screen", "C", "     ; ? ?[2J"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.term) + " " + c.locale);
    ScratchDir dir;
    ASSERT_TRUE(dir.WriteIni("MYCALL n0call\r\n; \x01 \x1B[2J\r\n"));
    ASSERT_TRUE(dir.WriteFile("run.sh", "cd \"$1\" || exit 9\nLC_ALL=" + std::string(c.locale) +
                                            " TERM=" + c.term +
                                            " \"$2\"\necho \"EXIT STATUS $?\"\nexec sleep 600\n"));
    TmuxSession tmux;
    ASSERT_TRUE(tmux.Start("sh " + dir.path() + "/run.sh " + dir.path() + " " + BinaryPath()));
    ASSERT_TRUE(tmux.UntilRowContaining("SKYRELAY(11) initalized - Press <F10> to exit"))
        << tmux.Screen();
    EXPECT_EQ(tmux.rows[0], "READING SKYRELAY.INI FILE") << tmux.Screen();
    EXPECT_TRUE(HasRowContaining(tmux.rows, c.comment)) << tmux.Screen();
    ExpectClockTicksInPlace(tmux);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(tmux.Keys({"F10"}));
    EXPECT_TRUE(tmux.UntilRowContaining("EXIT STATUS 0")) << tmux.Screen();
  }
}

// Every other way out gives the terminal back as well, and a failure's message is shown on
// the restored screen, after the station's own screen has gone.
TEST(Terminal, EveryWayOutRestoresTheTerminal) {
  if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
  enum class Action { kEnd, kSignal, kNothing, kHangUpCom1 };
  struct Case {
    const char* name;
    std::string ini;  // empty: no SKYRELAY.INI
    Action action;
    int signal;
    int status;
    std::string failureRow;  // the first stderr line, on the restored screen
  };
  const std::string tncOnCom1 = "MYCALL n0call\r\nCOMPORTA 1\r\nBAUDA 9600\r\nPORTA TNC\r\n";
  const Case cases[] = {
      {"END", "MYCALL n0call\r\n", Action::kEnd, 0, 0, ""},
      {"SIGTERM", "MYCALL n0call\r\n", Action::kSignal, SIGTERM, 0, ""},
      {"SIGHUP", "MYCALL n0call\r\n", Action::kSignal, SIGHUP, 0, ""},
      {"SIGINT", "MYCALL n0call\r\n", Action::kSignal, SIGINT, 0, ""},
      {"failure at start-up", "", Action::kNothing, 0, 1, "File not found"},
      {"failure while running", tncOnCom1, Action::kHangUpCom1, 0, 1, "Device I/O error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    Pty com1;
    ASSERT_TRUE(com1.ok());
    ASSERT_TRUE(dir.Symlink("COM1", com1.slaveName()));
    if (!c.ini.empty()) {
      ASSERT_TRUE(dir.WriteIni(c.ini));
    }
    TmuxSession tmux;
    ASSERT_TRUE(StartStation(tmux, dir));
    if (c.action != Action::kNothing) {
      ASSERT_TRUE(tmux.UntilRowContaining("initalized - Press <F10> to exit")) << tmux.Screen();
    }
    switch (c.action) {
      case Action::kEnd:
        ASSERT_TRUE(tmux.Keys({"-l", "end"}) && tmux.Keys({"Enter"}));
        break;
      case Action::kSignal: {
        pid_t pid = StationPid(dir);
        ASSERT_GT(pid, 0);
        ASSERT_EQ(kill(pid, c.signal), 0);
        break;
      }
      case Action::kHangUpCom1:
        com1.CloseMaster();
        com1.CloseSlave();
        break;
      case Action::kNothing:
        break;
    }
    ASSERT_TRUE(tmux.UntilRowContaining("MODES")) << tmux.Screen();
    EXPECT_TRUE(HasRowContaining(tmux.rows, "EXIT STATUS " + std::to_string(c.status)))
        << tmux.Screen();
    EXPECT_TRUE(HasRowContaining(tmux.rows, "icanon echo MODES")) << tmux.Screen();
    EXPECT_FALSE(HasRowContaining(tmux.rows, "READING SKYRELAY.INI FILE")) << tmux.Screen();
    if (!c.failureRow.empty()) {
      EXPECT_NE(std::find(tmux.rows.begin(), tmux.rows.end(), c.failureRow), tmux.rows.end())
          << tmux.Screen();
    }
  }
}

// The terminal's modes as stty shows them: whether it reads lines (icanon) and echoes.
std::string InputModes(const std::string& tty) {
  std::string modes;
  if (FILE* out = popen(("stty -F " + tty + " -a").c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, out)) > 0) modes.append(buffer, n);
    pclose(out);
  }
  std::string result;
  std::istringstream words(modes);
  std::string word;
  while (words >> word) {
    if (!word.empty() && word.back() == ';') word.pop_back();
    if (word == "icanon" || word == "-icanon" || word == "echo" || word == "-echo") {
      result += (result.empty() ? "" : " ") + word;
    }
  }
  return result;
}

// The state letter of `pid`, '?' once it is gone. Read with read(2): a process that ends between
// the open and the read fails the read with ESRCH, which a stream buffer throws as an exception.
char ProcessState(pid_t pid) {
  std::string text;
  const int fd = open(("/proc/" + std::to_string(pid) + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    char buffer[1024];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
    close(fd);
  }
  size_t paren = text.rfind(')');
  return paren == std::string::npos || paren + 2 >= text.size() ? '?' : text[paren + 2];
}

// True while a tracer follows `pid` (as when the suite runs under strace).
bool Traced(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("TracerPid:")) return std::stol(line.substr(10)) != 0;
  }
  return false;
}

// kill -TSTP from outside (the keyboard's raw mode takes Ctrl-Z as a key): the station leaves
// the full screen and gives the shell its terminal back before it stops; fg takes both back
// and draws the screen again. Run from an interactive shell, which gives it job control.
TEST(Terminal, StopAndContinueGiveTheTerminalBackAndTakeItAgain) {
  if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
  ScratchDir dir;
  ASSERT_TRUE(dir.WriteIni("MYCALL n0call\r\n"));
  TmuxSession tmux;
  ASSERT_TRUE(tmux.Start("env PS1='$ ' sh -i"));
  ASSERT_TRUE(tmux.UntilRowContaining("$"));
  auto format = [&](const std::string& f) {
    std::optional<std::string> text = tmux.Run({"display-message", "-p", "-t", "station", f});
    return text && !SplitLines(*text).empty() ? SplitLines(*text).front() : std::string();
  };
  const std::string tty = format("#{pane_tty}");
  const std::string shell = format("#{pane_pid}");
  ASSERT_FALSE(tty.empty());
  ASSERT_TRUE(tmux.Keys({"-l", "cd " + dir.path() + " && LC_ALL=C.UTF-8 TERM=screen " +
                                   BinaryPath() + " 2>/dev/null"}) &&
              tmux.Keys({"Enter"}));
  ASSERT_TRUE(tmux.UntilRowContaining("initalized - Press <F10> to exit")) << tmux.Screen();
  pid_t pid = 0;
  std::ifstream(/*children of the shell*/ "/proc/" + shell + "/task/" + shell + "/children") >> pid;
  ASSERT_GT(pid, 0);
  EXPECT_EQ(format("#{alternate_on}"), "1");
  EXPECT_EQ(InputModes(tty), "-icanon -echo");

  ASSERT_EQ(kill(pid, SIGTSTP), 0);
  auto until = [](const std::function<bool()>& done) {
    for (int i = 0; i < 200 && !done(); ++i) usleep(50'000);
    return done();
  };
  // A stopped process shows "T". A traced one shows "t", which every system call under the
  // tracer shows for a moment too: there the shell's "Stopped" line is waited for first.
  const bool traced = Traced(pid);
  if (traced) {
    ASSERT_TRUE(tmux.UntilRowContaining("Stopped")) << tmux.Screen();
  }
  EXPECT_TRUE(until([&] { return ProcessState(pid) == (traced ? 't' : 'T'); }))
      << ProcessState(pid);
  EXPECT_TRUE(until([&] { return format("#{alternate_on}") == "0"; })) << tmux.Screen();
  EXPECT_EQ(InputModes(tty), "icanon echo");
  ASSERT_TRUE(tmux.UntilRowContaining("Stopped")) << tmux.Screen();
  EXPECT_FALSE(HasRowContaining(tmux.rows, "READING SKYRELAY.INI FILE")) << tmux.Screen();

  ASSERT_TRUE(tmux.Keys({"-l", "fg"}) && tmux.Keys({"Enter"}));
  EXPECT_TRUE(until([&] { return format("#{alternate_on}") == "1"; })) << tmux.Screen();
  EXPECT_TRUE(tmux.UntilRowContaining("initalized - Press <F10> to exit")) << tmux.Screen();
  EXPECT_TRUE(until([&] { return InputModes(tty) == "-icanon -echo"; })) << InputModes(tty);
  // It runs on: a command is answered.
  ASSERT_TRUE(tmux.Keys({"-l", "mycall"}) && tmux.Keys({"Enter"}));
  EXPECT_TRUE(tmux.UntilRowContaining("MYCALL N0CALL")) << tmux.Screen();
  ASSERT_TRUE(tmux.Keys({"F10"}));
  EXPECT_TRUE(until([&] { return ProcessState(pid) == '?'; })) << ProcessState(pid);
  EXPECT_EQ(format("#{alternate_on}"), "0");
  EXPECT_EQ(InputModes(tty), "icanon echo");
}

}  // namespace
}  // namespace skyrelay::e2e
