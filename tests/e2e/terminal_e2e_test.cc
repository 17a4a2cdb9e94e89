// End-to-end runs of the real binary on a terminal: inside a detached tmux session of 80 x 25
// cells the station draws its screen with code page 437 glyphs, rewrites its clock in place,
// stops on the F10 key and gives the terminal back (modes and the normal screen).
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <optional>
#include <regex>
#include <thread>

#include "tests/e2e/harness.h"

namespace skyrelay::e2e {
namespace {

const char* kTmux = "/usr/bin/tmux";

// A tmux server of our own (private socket), killed with everything in it at the end.
class TmuxSession {
 public:
  TmuxSession() : socket_("skyrelay-e2e-" + std::to_string(getpid())) {}
  ~TmuxSession() {
    if (started_) Run({"kill-server"});
  }

  // Runs a tmux command; its stdout, or nothing when it failed.
  std::optional<std::string> Run(std::vector<std::string> args) {
    args.insert(args.begin(), {"-u", "-L", socket_, "-f", "/dev/null"});
    Process p(dir_.path(), args, Console::kPipes, kTmux);
    ExitStatus status = p.WaitOrKill(10);
    if (!status.exited || status.code != 0) return std::nullopt;
    return p.out();
  }

  bool Start(const std::string& command) {
    started_ = true;
    return Run({"new-session", "-d", "-x", "80", "-y", "25", "-s", "e2e", command}).has_value();
  }

  std::vector<std::string> Capture() {
    auto text = Run({"capture-pane", "-p", "-t", "e2e"});
    return text ? SplitLines(*text) : std::vector<std::string>{};
  }

  // Captures the pane until `done(rows)` holds or `seconds` pass; the last capture is kept.
  bool CaptureUntil(const std::function<bool(const std::vector<std::string>&)>& done, double seconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
      rows = Capture();
      if (done(rows)) return true;
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the pane has no event to wait on
    }
  }

  std::string Screen() const {
    std::string s;
    for (const auto& r : rows) s += r + "\n";
    return s;
  }

  std::vector<std::string> rows;

 private:
  ScratchDir dir_;
  std::string socket_;
  bool started_ = false;
};

bool HasRowContaining(const std::vector<std::string>& rows, const std::string& text) {
  for (const auto& r : rows) {
    if (r.find(text) != std::string::npos) return true;
  }
  return false;
}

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

TEST(Terminal, DrawsGlyphsRewritesClockStopsOnF10AndRestoresTerminal) {
  if (access(kTmux, X_OK) != 0) GTEST_SKIP() << "tmux is not installed";
  ScratchDir dir;
  // The comment line holds a PC smiley and an escape sequence that would clear a terminal.
  ASSERT_TRUE(dir.WriteIni("MYCALL n0call\r\n; \x01 \x1B[2J\r\n"));
  ASSERT_TRUE(dir.WriteFile("run.sh",
                            "cd \"$1\" || exit 9\n"
                            "LC_ALL=C.UTF-8 TERM=screen \"$2\"\n"
                            "echo \"EXIT STATUS $?\"\n"
                            "stty -a | tr ' ;' '\\n\\n' | grep -x -e icanon -e -icanon -e echo -e -echo"
                            " | tr '\\n' ' '; echo MODES\n"
                            "exec sleep 600\n"));
  TmuxSession tmux;
  ASSERT_TRUE(tmux.Start("sh " + dir.path() + "/run.sh " + dir.path() + " " + BinaryPath()));

  ASSERT_TRUE(tmux.CaptureUntil(
      [](const auto& rows) { return HasRowContaining(rows, "SKYRELAY(11) initalized - Press <F10> to exit"); }, 10))
      << tmux.Screen();
  EXPECT_EQ(tmux.rows[0].rfind("READING SKYRELAY.INI FILE", 0), 0u) << tmux.Screen();
  EXPECT_TRUE(HasRowContaining(tmux.rows, "     ; ☺ ←[2J")) << tmux.Screen();

  // The clock appears at the start of a log row and is rewritten there, second by second.
  std::string first, later;
  int row = -1;
  ASSERT_TRUE(tmux.CaptureUntil([&](const auto& rows) { return (row = ClockRow(rows, &first)) >= 0; }, 5))
      << tmux.Screen();
  EXPECT_TRUE(tmux.CaptureUntil(
      [&](const auto& rows) { return ClockRow(rows, &later) == row && later != first; }, 5))
      << "row " << row + 1 << " kept " << first << "\n" << tmux.Screen();

  ASSERT_TRUE(tmux.Run({"send-keys", "-t", "e2e", "F10"}));
  ASSERT_TRUE(tmux.CaptureUntil([](const auto& rows) { return HasRowContaining(rows, "MODES"); }, 10))
      << tmux.Screen();
  EXPECT_TRUE(HasRowContaining(tmux.rows, "EXIT STATUS 0")) << tmux.Screen();
  EXPECT_TRUE(HasRowContaining(tmux.rows, "icanon echo MODES")) << tmux.Screen();
  // The station's screen was the alternate one: after it the shell's screen is back.
  EXPECT_FALSE(HasRowContaining(tmux.rows, "initalized")) << tmux.Screen();
}

}  // namespace
}  // namespace skyrelay::e2e
