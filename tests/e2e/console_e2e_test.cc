// End-to-end run of the operator console in a real terminal: the station runs in a detached
// tmux session of 80 x 25 cells, keys are typed through tmux, and the pane is read back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <optional>
#include <thread>

#include "tests/e2e/harness.h"

namespace skyrelay::e2e {
namespace {

const char* kTmux = "/usr/bin/tmux";

// A tmux server on a private socket, killed with everything in it at the end.
class Tmux {
 public:
  Tmux() : socket_("skyrelay-console-e2e-" + std::to_string(getpid())) {}
  ~Tmux() {
    if (started_) Run({"kill-server"});
  }

  std::optional<std::string> Run(std::vector<std::string> args) {
    args.insert(args.begin(), {"-u", "-L", socket_, "-f", "/dev/null"});
    Process p(dir_.path(), args, Console::kPipes, kTmux);
    ExitStatus status = p.WaitOrKill(10);
    if (!status.exited || status.code != 0) return std::nullopt;
    return p.out();
  }
  bool Start(const std::string& command) {
    started_ = true;
    return Run({"new-session", "-d", "-x", "80", "-y", "25", "-s", "c", command}).has_value();
  }
  bool Keys(std::vector<std::string> keys) {
    keys.insert(keys.begin(), {"send-keys", "-t", "c"});
    return Run(keys).has_value();
  }
  // Captures the pane (trailing blanks trimmed by tmux) until `done` holds or `seconds` pass.
  bool Until(const std::function<bool(const std::vector<std::string>&)>& done, double seconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
      auto text = Run({"capture-pane", "-p", "-t", "c"});
      rows = text ? SplitLines(*text) : std::vector<std::string>{};
      if (done(rows)) return true;
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));  // a pane has nothing to wait on
    }
  }
  bool UntilRow(const std::string& exact, double seconds = 10) {
    return Until([&](const auto& r) { return std::find(r.begin(), r.end(), exact) != r.end(); },
                 seconds);
  }
  bool UntilRow25(const std::string& exact, double seconds = 10) {
    return Until([&](const auto& r) { return r.size() >= 25 && r[24] == exact; }, seconds);
  }
  std::string Screen() const {
    std::string s;
    for (const auto& r : rows) s += "|" + r + "\n";
    return s;
  }

  std::vector<std::string> rows;

 private:
  ScratchDir dir_;
  std::string socket_;
  bool started_ = false;
};

bool RowEndsWith(const std::vector<std::string>& rows, const std::string& tail) {
  for (const auto& r : rows) {
    if (r.size() >= tail.size() && r.compare(r.size() - tail.size(), tail.size(), tail) == 0) return true;
  }
  return false;
}

TEST(ConsoleTerminal, QueryHelpExtendedKeyBackspaceAndEnd) {
  if (access(kTmux, X_OK) != 0) GTEST_SKIP() << "tmux is not installed";
  ScratchDir dir;
  ASSERT_TRUE(dir.WriteIni("MYCALL ab1c-7\r\nBAUDA 9600\r\n"));
  ASSERT_TRUE(dir.WriteFile("run.sh",
                            "cd \"$1\" || exit 9\n"
                            "LC_ALL=C.UTF-8 TERM=screen \"$2\"\n"
                            "echo \"EXIT STATUS $?\"\n"
                            "exec sleep 600\n"));
  Tmux tmux;
  ASSERT_TRUE(tmux.Start("sh " + dir.path() + "/run.sh " + dir.path() + " " + BinaryPath()));
  ASSERT_TRUE(tmux.Until([](const auto& r) { return RowEndsWith(r, "initalized - Press <F10> to exit"); }, 10))
      << tmux.Screen();

  // A query: the encoded own call shown through the padded decoder.
  ASSERT_TRUE(tmux.Keys({"-l", "mycall"}));
  ASSERT_TRUE(tmux.UntilRow25("CMD:mycall")) << tmux.Screen();
  ASSERT_TRUE(tmux.Keys({"Enter"}));
  ASSERT_TRUE(tmux.UntilRow("         MYCALL AB1C  -7")) << tmux.Screen();
  EXPECT_TRUE(RowEndsWith(tmux.rows, "command:mycall")) << tmux.Screen();
  EXPECT_EQ(tmux.rows[24], "") << tmux.Screen();

  // HELP: one line of names wrapped at 80 columns.
  ASSERT_TRUE(tmux.Keys({"-l", "HeLp"}) && tmux.Keys({"Enter"}));
  ASSERT_TRUE(tmux.UntilRow(", B")) << tmux.Screen();
  EXPECT_TRUE(tmux.UntilRow("MYCALL, MYALIAS, MYALIAS1, MYALIAS2, MYALIAS3, MYALIAS4, MYALIAS5, MYALIAS6, UIN"))
      << tmux.Screen();

  // An arrow key is NUL and its scan code 0x48: a blank cell and "H". Backspace takes the
  // scan code only; Enter answers "EH?".
  ASSERT_TRUE(tmux.Keys({"-l", "a"}) && tmux.Keys({"Up"}));
  ASSERT_TRUE(tmux.UntilRow25("CMD:a H")) << tmux.Screen();
  ASSERT_TRUE(tmux.Keys({"BSpace"}));
  ASSERT_TRUE(tmux.UntilRow25("CMD:a")) << tmux.Screen();
  ASSERT_TRUE(tmux.Keys({"Enter"}));
  ASSERT_TRUE(tmux.UntilRow("         EH?")) << tmux.Screen();
  EXPECT_TRUE(RowEndsWith(tmux.rows, "command:a")) << tmux.Screen();

  // END in lower case stops the station with status 0 (typed literally: to tmux "end" alone
  // names the End key).
  ASSERT_TRUE(tmux.Keys({"-l", "end"}) && tmux.Keys({"Enter"}));
  ASSERT_TRUE(tmux.UntilRow("EXIT STATUS 0")) << tmux.Screen();
}

}  // namespace
}  // namespace skyrelay::e2e
