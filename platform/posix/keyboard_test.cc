#include "platform/posix/keyboard.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include "platform/posix/events.h"

namespace skyrelay::platform::posix {
namespace {

// A keyboard on a terminal whose other side goes away (the window is closed, the tmux
// session killed) stops the station even when no SIGHUP arrives; a pipe at its end does not.
TEST(StdinKeyboard, TerminalHangUpIsAStopRequestPipeEndIsNot) {
  PosixEvents events;
  ASSERT_TRUE(events.ok());

  int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  int slave = open(ptsname(master), O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(slave, 0);
  {
    StdinKeyboard keyboard(slave);
    events.Add(&keyboard);
    ASSERT_EQ(write(master, "a", 1), 1);
    std::string key;
    for (int i = 0; i < 100 && key.empty(); ++i) {
      key = keyboard.ReadKey();
      if (key.empty()) usleep(10'000);
    }
    EXPECT_EQ(key, "a");
    EXPECT_FALSE(events.StopRequested());

    close(master);
    for (int i = 0; i < 100 && !keyboard.HungUp(); ++i) {
      keyboard.ReadKey();
      if (!keyboard.HungUp()) usleep(10'000);
    }
    EXPECT_TRUE(keyboard.HungUp());
    EXPECT_TRUE(events.StopRequested());
    events.Remove(&keyboard);
  }
  close(slave);

  PosixEvents pipeEvents;
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  fcntl(fds[0], F_SETFL, O_NONBLOCK);
  {
    StdinKeyboard keyboard(fds[0]);
    pipeEvents.Add(&keyboard);
    ASSERT_EQ(write(fds[1], "x", 1), 1);
    close(fds[1]);
    EXPECT_EQ(keyboard.ReadKey(), "x");
    for (int i = 0; i < 5; ++i) keyboard.ReadKey();
    EXPECT_EQ(keyboard.WaitFd(), -1);  // end of input reached
    EXPECT_FALSE(keyboard.HungUp());
    EXPECT_FALSE(pipeEvents.StopRequested());
    pipeEvents.Remove(&keyboard);
  }
  close(fds[0]);
}

}  // namespace
}  // namespace skyrelay::platform::posix
