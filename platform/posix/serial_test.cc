#include "platform/posix/serial.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include "platform/posix/events.h"

namespace skyrelay::platform::posix {
namespace {

// Runs `body` in a child process and returns its exit status, or -1 when it has not ended
// within `seconds` (it is killed then): a wait that never ends fails the test, not the run.
int RunInChild(int (*body)(), int seconds) {
  pid_t pid = fork();
  if (pid == 0) _exit(body());
  if (pid < 0) return -2;
  for (int i = 0; i < seconds * 100; ++i) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -3;
    usleep(10'000);
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return -1;
}

// COM1 is a pty whose far side never reads, so the transmit buffer fills and every write
// has to wait for room. A stop request (here SIGTERM) ends that wait, and every later one:
// the station is on its way out and must not hang in the next copy of a frame.
int StalledWritesAfterAStop() {
  int master = -1, slave = -1;
  char name[256] = {};
  if (openpty(&master, &slave, name, nullptr, nullptr) != 0) return 10;
  termios t{};
  tcgetattr(master, &t);
  cfmakeraw(&t);
  tcsetattr(master, TCSANOW, &t);
  char dir[] = "/tmp/skyrelay-serial-XXXXXX";
  if (!mkdtemp(dir) || chdir(dir) != 0) return 11;
  if (symlink(name, "COM1") != 0) return 12;

  PosixEvents events;
  if (!events.ok()) return 13;
  PosixSerialPorts ports(events);
  OpenResult opened = ports.Open(1, 9600);
  unlink("COM1");
  rmdir(dir);
  if (!opened.link) return 14;
  raise(SIGTERM);  // blocked: it waits as a stop request
  const std::string frame(1 << 20, 'x');
  if (opened.link->Write(frame)) return 15;
  if (!events.StopRequested()) return 16;
  if (opened.link->Write(frame)) return 17;
  if (opened.link->Write(frame)) return 18;
  opened.link->Close();
  return 0;
}

TEST(PosixSerialLink, AStopRequestEndsEveryWaitForRoom) {
  EXPECT_EQ(RunInChild(StalledWritesAfterAStop, 20), 0)
      << "-1: a write waited for ever after the stop request";
}

// A link reads its fd only while a read may find something: after a read that emptied it,
// bytes that arrive are left to the kernel until a wait's poll reports the fd, and then none
// is lost or reordered.
int ReadsOnlyWhatAPollReported() {
  int master = -1, slave = -1;
  char name[256] = {};
  if (openpty(&master, &slave, name, nullptr, nullptr) != 0) return 10;
  termios t{};
  tcgetattr(master, &t);
  cfmakeraw(&t);
  tcsetattr(master, TCSANOW, &t);
  char dir[] = "/tmp/skyrelay-serial-XXXXXX";
  if (!mkdtemp(dir) || chdir(dir) != 0) return 11;
  if (symlink(name, "COM1") != 0) return 12;
  PosixEvents events;
  PosixSerialPorts ports(events);
  OpenResult opened = ports.Open(1, 9600);
  unlink("COM1");
  rmdir(dir);
  if (!opened.link) return 13;
  SerialLink& link = *opened.link;

  if (write(master, "AB", 2) != 2) return 14;
  usleep(50'000);
  std::string got;
  for (ReadResult r; (r = link.Read()).status == ReadResult::Status::kByte;) got += char(r.byte);
  if (got != "AB") return 15;  // one short read took both; the next Read did not read again
  if (write(master, "C", 1) != 1) return 16;
  usleep(50'000);
  if (link.Read().status != ReadResult::Status::kNone) return 17;  // no poll has reported it
  events.WaitUntil(INT64_MAX);  // returns at once: the fd is readable
  ReadResult r = link.Read();
  if (r.status != ReadResult::Status::kByte || r.byte != 'C') return 18;
  link.Close();
  return 0;
}

TEST(PosixSerialLink, ReadsOnlyWhatAPollReported) {
  EXPECT_EQ(RunInChild(ReadsOnlyWhatAPollReported, 20), 0);
}

}  // namespace
}  // namespace skyrelay::platform::posix
