/*
 * Drives start-up and the main loop on a fake platform, whose clock, keyboard, serial lines and
 * display the tests set and read directly. The first tests call the start-up functions themselves;
 * the MainLoopTest fixture begins with a station already started. Time moves only when a test
 * advances the clock, so a timer event happens in the first pass after that.
 */
#include "control/main_loop.h"

#include <gtest/gtest.h>

#include "control/station.h"
#include "tests/fake_platform.h"

namespace skyrelay::control {
namespace {

using testing::FakePlatform;

// The length is given because the first byte is NUL, which would end a plain C string at once.
const std::string kF10("\0D", 2);
// The leading blank follows the clock text, which is still empty before the first timer event.
constexpr const char* kBanner = " SKYRELAY(11) initalized - Press <F10> to exit";

bool HasLine(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST(StartUp, MissingFileEndsBeforeBannerPortsAndTimer) {
  FakePlatform fp;
  Station st(fp.platform);
  StartStation(st);
  ASSERT_TRUE(st.Ended());
  EXPECT_EQ(st.outcome->exitStatus, 1);
  EXPECT_EQ(st.outcome->failure->message, "File not found");
  EXPECT_TRUE(fp.display.lines.empty());
  EXPECT_TRUE(fp.serial.opened.empty());
  // StartUp arms the timer only once the configuration is loaded and the frames are built.
  EXPECT_FALSE(st.timer.armed());
}

TEST(StartUp, BannerBeforeTheFirstTimerEventStartsWithABlank) {
  FakePlatform fp;
  fp.config.contents = "MYCALL N0CALL-1\r\n";
  Station st(fp.platform);
  // StartUp alone, since StartStation would go on into MainLoop, which returns only when the
  // station has ended.
  StartUp(st);
  ASSERT_FALSE(st.Ended());
  EXPECT_TRUE(HasLine(fp.display.lines, kBanner));
  EXPECT_EQ(fp.display.lines.front(), "READING SKYRELAY.INI FILE");
  EXPECT_EQ(fp.display.lines[1], "     MYCALL N0CALL-1");
  EXPECT_TRUE(st.timer.armed());
  EXPECT_EQ(st.versionText, "SKYRELAY(11)");
}

TEST(StartUp, BothPortsClosedStillRuns) {
  FakePlatform fp;
  fp.config.contents = "COMPORTA 3\r\nCOMPORTB COM1\r\n";
  Station st(fp.platform);
  StartUp(st);
  ASSERT_FALSE(st.Ended());
  EXPECT_TRUE(fp.serial.opened.empty());
  fp.clock.Advance(1.0);
  // False means that no key was read or that the station ended, so Ended() is checked as well.
  EXPECT_FALSE(RunPass(st));
  EXPECT_FALSE(st.Ended());
}

class MainLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fp.config.contents = "MYCALL N0CALL-1\r\n";
    // The fraction is dropped on display: one second later the time is 10:20:31.4, shown as
    // 10:20:31.
    fp.clock.timeOfDay = 10 * 3600 + 20 * 60 + 30.4;
    StartUp(st);
    ASSERT_FALSE(st.Ended());
  }
  FakePlatform fp;
  Station st{fp.platform};
};

TEST_F(MainLoopTest, F10StopsWithClockAndExitStatus0) {
  fp.clock.Advance(1.0);  // one timer event: the clock reads 10:20:31
  fp.keyboard.Type("end");
  fp.keyboard.Press(kF10);
  // A pass reads one key, so the three letters take three passes and F10 is met in the fourth.
  MainLoop(st);
  ASSERT_TRUE(st.Ended());
  EXPECT_EQ(st.outcome->exitStatus, 0);
  EXPECT_FALSE(st.outcome->failure);
  ASSERT_GE(fp.display.lines.size(), 2u);
  // The typed text is not run: F10 stops just the same.
  EXPECT_FALSE(HasLine(fp.display.lines, "SKYRELAY terminating"));
  EXPECT_EQ(fp.display.lines.back(), "10:20:31 EXITING SKYRELAY");
}

TEST_F(MainLoopTest, StopRequestStopsLikeF10) {
  // Seen by BetweenSteps at the start of the first pass, before the keyboard is read.
  fp.events.stopRequested = true;
  MainLoop(st);
  ASSERT_TRUE(st.Ended());
  EXPECT_EQ(st.outcome->exitStatus, 0);
  // The tail alone is compared, 17 characters with the leading blank, so the clock text in front
  // does not matter.
  EXPECT_EQ(fp.display.lines.back().substr(fp.display.lines.back().size() - 17),
            " EXITING SKYRELAY");
}

TEST_F(MainLoopTest, IdleLoopSleepsUntilTheNextTick) {
  // With nothing to do, each pass waits for the timer instead of spinning.
  for (int i = 0; i < 5; ++i) {
    bool busy = RunPass(st);
    EXPECT_FALSE(busy);
    fp.events.WaitUntil(st.timer.NextDue());
  }
  EXPECT_EQ(fp.events.waits, 5);
  EXPECT_FALSE(st.Ended());
}

TEST_F(MainLoopTest, OneKeyPerPass) {
  fp.keyboard.Type("ab");
  EXPECT_TRUE(RunPass(st));
  EXPECT_EQ(fp.keyboard.keys.size(), 1u);
  EXPECT_TRUE(RunPass(st));
  // Both keys are taken, so this pass is idle and MainLoop would now wait.
  EXPECT_FALSE(RunPass(st));
}

TEST_F(MainLoopTest, ClockShownAfterTheFirstTick) {
  fp.clock.Advance(1.0);
  RunPass(st);
  EXPECT_EQ(st.clockText, "10:20:31");
  EXPECT_EQ(st.screen.RowText(st.screen.row()).substr(0, 9), "10:20:31 ");
  fp.keyboard.Press(kF10);
  MainLoop(st);
  // The empty line of the stop begins with the clock that stood on its row.
  const auto& lines = fp.display.lines;
  ASSERT_GE(lines.size(), 2u);
  // Second from the end, because the exit message is written after it.
  EXPECT_EQ(lines[lines.size() - 2], "10:20:31 ");
}

}  // namespace
}  // namespace skyrelay::control
