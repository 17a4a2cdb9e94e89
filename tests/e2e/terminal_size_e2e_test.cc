// End-to-end runs of the real binary on terminals that are not 80 x 25 or cannot be drawn on:
// a small terminal shows the command row last and the newest log rows above it, cut at the
// right edge, and is drawn again when resized; TERM=dumb or an unknown TERM gives line mode.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/harness.h"

namespace skyrelay::e2e {
namespace {

// The HELP line fills one 80-column row exactly.
const std::string kHelpRow =
    "MYCALL, MYALIAS, MYALIAS1, MYALIAS2, MYALIAS3, MYALIAS4, MYALIAS5, MYALIAS6, UIN";

// Runs the station in `dir` on the session's terminal with `termSetting` (e.g. "TERM=screen"
// or "-u TERM") given to env; after it the shell shows its exit status.
bool StartStation(TmuxSession& tmux, const ScratchDir& dir, const std::string& termSetting,
                  int columns, int rows) {
  if (!dir.WriteFile("run.sh",
                     "cd \"$1\" || exit 9\n"
                     "env " + termSetting + " LC_ALL=C.UTF-8 \"$2\"\n"
                     "echo \"EXIT STATUS $?\"\n"
                     "exec sleep 600\n")) {
    return false;
  }
  return tmux.Start("sh " + dir.path() + "/run.sh " + dir.path() + " " + BinaryPath(), columns,
                    rows);
}

bool Resize(TmuxSession& tmux, int columns, int rows) {
  return tmux
      .Run({"resize-window", "-t", "station", "-x", std::to_string(columns), "-y",
            std::to_string(rows)})
      .has_value();
}

// The last row is the command row, the rows above it end with the newest log row, and
// every row is cut at the terminal's right edge. A resize redraws the screen at once.
TEST(TerminalSize, SmallTerminalShowsCommandRowLastAndNewestLogRowsCut) {
  if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
  ScratchDir dir;
  ASSERT_TRUE(dir.WriteIni("MYCALL n0call\r\n"));
  TmuxSession tmux;
  ASSERT_TRUE(StartStation(tmux, dir, "TERM=screen", 60, 15));
  ASSERT_TRUE(tmux.UntilRowContaining("initalized - Press <F10> to exit")) << tmux.Screen();

  ASSERT_TRUE(tmux.Keys({"-l", "help"}) && tmux.Keys({"Enter"}));
  ASSERT_TRUE(tmux.Keys({"-l", "mycall"}));
  const std::string cut = kHelpRow.substr(0, 60);
  ASSERT_TRUE(tmux.CaptureUntil(
      [&](const auto& rows) {
        return rows.size() == 15 && rows[14] == "CMD:mycall" &&
               std::find(rows.begin(), rows.end(), cut) != rows.end();
      },
      10))
      << tmux.Screen();
  // The newest log rows are shown: the end of the HELP list (", B") is on the screen.
  EXPECT_TRUE(HasRowContaining(tmux.rows, ", B")) << tmux.Screen();
  for (const std::string& row : tmux.rows) EXPECT_LE(row.size(), 60u) << row;

  struct Size {
    int columns, rows;
  };
  for (Size size : {Size{80, 25}, Size{40, 10}, Size{100, 30}}) {
    SCOPED_TRACE(std::to_string(size.columns) + " x " + std::to_string(size.rows));
    ASSERT_TRUE(Resize(tmux, size.columns, size.rows));
    const int commandRow = std::min(size.rows, 25) - 1;
    const std::string help = kHelpRow.substr(0, static_cast<size_t>(size.columns));
    EXPECT_TRUE(tmux.CaptureUntil(
        [&](const auto& rows) {
          return static_cast<int>(rows.size()) == size.rows && rows[commandRow] == "CMD:mycall" &&
                 std::find(rows.begin(), rows.end(), help) != rows.end();
        },
        10))
        << tmux.Screen();
  }
  ASSERT_TRUE(tmux.Keys({"F10"}));
  EXPECT_TRUE(tmux.UntilRowContaining("EXIT STATUS 0")) << tmux.Screen();
}

// A terminal that cannot address the cursor, or that terminfo does not know, gets the log
// as lines, as a pipe does; the keys still work.
TEST(TerminalSize, DumbOrUnknownTerminalGetsLineMode) {
  if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
  for (const char* term : {"TERM=dumb", "TERM=no-such-terminal", "-u TERM"}) {
    SCOPED_TRACE(term);
    ScratchDir dir;
    ASSERT_TRUE(dir.WriteIni("MYCALL n0call\r\n"));
    TmuxSession tmux;
    ASSERT_TRUE(StartStation(tmux, dir, term, 80, 25));
    ASSERT_TRUE(tmux.UntilRowContaining(" SKYRELAY(11) initalized - Press <F10> to exit"))
        << tmux.Screen();
    EXPECT_EQ(tmux.rows[0], "READING SKYRELAY.INI FILE") << tmux.Screen();
    EXPECT_EQ(tmux.rows[1], "     MYCALL n0call") << tmux.Screen();
    ASSERT_TRUE(tmux.Keys({"F10"}));
    ASSERT_TRUE(tmux.UntilRowContaining("EXIT STATUS 0")) << tmux.Screen();
    // No full screen came and went: the log is still there above the shell's line.
    EXPECT_TRUE(HasRowContaining(tmux.rows, "EXITING SKYRELAY")) << tmux.Screen();
    EXPECT_EQ(tmux.rows[0], "READING SKYRELAY.INI FILE") << tmux.Screen();
  }
}

}  // namespace
}  // namespace skyrelay::e2e
