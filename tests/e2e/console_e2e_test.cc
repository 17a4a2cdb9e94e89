// End-to-end runs of the operator console: in a real terminal (a detached tmux session of
// 80 x 25 cells, keys typed through tmux, the pane read back), and from a pipe in line mode.
#include <gtest/gtest.h>
#include <unistd.h>

#include <regex>

#include "tests/e2e/harness.h"

namespace skyrelay::e2e {
namespace {

TEST(ConsoleTerminal, QueryHelpExtendedKeyBackspaceAndEnd) {
  if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
  ScratchDir dir;
  ASSERT_TRUE(dir.WriteIni("MYCALL ab1c-7\r\nBAUDA 9600\r\n"));
  ASSERT_TRUE(dir.WriteFile("run.sh",
                            "cd \"$1\" || exit 9\n"
                            "LC_ALL=C.UTF-8 TERM=screen \"$2\"\n"
                            "echo \"EXIT STATUS $?\"\n"
                            "exec sleep 600\n"));
  TmuxSession tmux;
  ASSERT_TRUE(tmux.Start("sh " + dir.path() + "/run.sh " + dir.path() + " " + BinaryPath()));
  ASSERT_TRUE(tmux.CaptureUntil(
      [](const auto& r) { return HasRowEndingWith(r, "initalized - Press <F10> to exit"); }, 10))
      << tmux.Screen();

  // A query: the encoded own call shown through the padded decoder.
  ASSERT_TRUE(tmux.Keys({"-l", "mycall"}));
  ASSERT_TRUE(tmux.UntilRow25("CMD:mycall")) << tmux.Screen();
  ASSERT_TRUE(tmux.Keys({"Enter"}));
  ASSERT_TRUE(tmux.UntilRow("         MYCALL AB1C  -7")) << tmux.Screen();
  EXPECT_TRUE(HasRowEndingWith(tmux.rows, "command:mycall")) << tmux.Screen();
  EXPECT_EQ(tmux.rows[24], "") << tmux.Screen();

  // HELP: one line of names wrapped at 80 columns.
  ASSERT_TRUE(tmux.Keys({"-l", "HeLp"}) && tmux.Keys({"Enter"}));
  ASSERT_TRUE(tmux.UntilRow(", B")) << tmux.Screen();
  EXPECT_TRUE(tmux.UntilRow(
      "MYCALL, MYALIAS, MYALIAS1, MYALIAS2, MYALIAS3, MYALIAS4, MYALIAS5, MYALIAS6, UIN"))
      << tmux.Screen();

  // An arrow key is NUL and its scan code 0x48: a blank cell and "H". Backspace takes the
  // scan code only; Enter answers "EH?".
  ASSERT_TRUE(tmux.Keys({"-l", "a"}) && tmux.Keys({"Up"}));
  ASSERT_TRUE(tmux.UntilRow25("CMD:a H")) << tmux.Screen();
  ASSERT_TRUE(tmux.Keys({"BSpace"}));
  ASSERT_TRUE(tmux.UntilRow25("CMD:a")) << tmux.Screen();
  ASSERT_TRUE(tmux.Keys({"Enter"}));
  ASSERT_TRUE(tmux.UntilRow("         EH?")) << tmux.Screen();
  EXPECT_TRUE(HasRowEndingWith(tmux.rows, "command:a")) << tmux.Screen();

  // END in lower case stops the station with status 0 (typed literally: to tmux "end" alone
  // names the End key).
  ASSERT_TRUE(tmux.Keys({"-l", "end"}) && tmux.Keys({"Enter"}));
  ASSERT_TRUE(tmux.UntilRow("EXIT STATUS 0")) << tmux.Screen();
}

// Keys from a pipe: bytes as they stand, CR LF, LF and CR each one Enter, Backspace 08.
// Line mode prints each console line in UTF-8 with the PC glyphs; a command line may begin
// with the clock that stood on its row.
TEST(ConsolePipe, CommandsFromAPipeInLineMode) {
  ScratchDir dir;
  ASSERT_TRUE(dir.WriteIni(
      "MYCALL ab1c-7\r\nBAUDA 9600\r\nHOLD 30\r\nB 600\r\n; \x01 \x1B[2J \xE1 \x7F\r\n"));
  Process p(dir.path());
  ASSERT_TRUE(p.started());
  ASSERT_TRUE(
      p.WriteStdin("bauda\r\nhold\nx\x08"
                   "b\rmycall\r\r\nend\r"));
  ExitStatus status = p.WaitOrKill(10);
  EXPECT_TRUE(status.exited && status.code == 0) << Describe(status) << p.out() << p.err();
  EXPECT_EQ(p.err(), "");
  std::vector<std::string> lines = p.OutLines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "     ; ☺ ←[2J ß ⌂"), lines.end()) << p.out();

  auto banner =
      std::find(lines.begin(), lines.end(), " SKYRELAY(11) initalized - Press <F10> to exit");
  ASSERT_NE(banner, lines.end()) << p.out();
  static const std::regex clock("^([0-9][0-9]:[0-9][0-9]:[0-9][0-9] )?");
  std::vector<std::string> console;
  for (auto it = banner + 1; it != lines.end(); ++it)
    console.push_back(std::regex_replace(*it, clock, ""));
  const std::string nine(9, ' ');
  EXPECT_EQ(console, (std::vector<std::string>{
                         "command:bauda", nine + "BAUDA 9600", "command:hold", nine + "HOLD 30",
                         "command:b", nine + "B 600", "command:mycall", nine + "MYCALL AB1C  -7",
                         "command:", std::string(10, ' '), "command:end", "SKYRELAY terminating"}))
      << p.out();
}

}  // namespace
}  // namespace skyrelay::e2e
