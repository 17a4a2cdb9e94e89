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

// In a child: a raw pty linked as ./COM1 in a fresh scratch directory `dir` that becomes the
// current one. Returns 0, or the exit status that says which step failed (10 to 12).
int PtyAsCom1(int& master, int& slave, std::string& dir) {
  char name[256] = {};
  if (openpty(&master, &slave, name, nullptr, nullptr) != 0) return 10;
  termios t{};
  tcgetattr(master, &t);
  cfmakeraw(&t);
  tcsetattr(master, TCSANOW, &t);
  char scratch[] = "/tmp/skyrelay-serial-XXXXXX";
  if (!mkdtemp(scratch) || chdir(scratch) != 0) return 11;
  dir = scratch;
  if (symlink(name, "COM1") != 0) return 12;
  return 0;
}

// COM1 is a pty whose far side stops reading, so the transmit buffer fills. A write never
// waits for room: it takes what fits and returns, and nothing once the buffer is full.
// Asked to, the wait ends once the far side has read (room again); a far side that
// hangs up is a write failure, "Device I/O error".
int WritesNeverWait() {
  int master = -1, slave = -1;
  std::string dir;
  if (int failed = PtyAsCom1(master, slave, dir)) return failed;

  PosixEvents events;
  if (!events.ok()) return 13;
  PosixSerialPorts ports(events);
  OpenResult opened = ports.Open(1, 9600);
  unlink("COM1");
  rmdir(dir.c_str());
  if (!opened.link) return 14;
  SerialLink& link = *opened.link;
  // Writes return at once with what fitted, until the buffer is full and one takes nothing.
  const std::string frame(1 << 20, 'x');
  size_t taken = 0;
  WriteResult last;
  for (int i = 0; i < 10000; ++i) {
    last = link.Write(frame);
    if (last.failure) return 15;
    if (last.taken == 0) break;
    taken += last.taken;
  }
  if (last.taken != 0 || taken == 0 || taken >= 16 * frame.size()) return 16;

  // The far side reads everything: with a wait for room asked, the wait ends at once (it
  // would otherwise sleep for ever: nothing is readable and no deadline comes).
  char buffer[4096];
  size_t read = 0;
  for (ssize_t n; read < taken && (n = ::read(master, buffer, sizeof buffer)) > 0;)
    read += static_cast<size_t>(n);
  if (read != taken) return 18;
  link.WaitForRoom(true);
  events.WaitUntil(INT64_MAX);
  if (link.Write("after").taken != 5) return 19;
  link.WaitForRoom(false);

  close(master);  // the far side hangs up
  WriteResult hungUp = link.Write("x");
  if (!hungUp.failure || hungUp.failure->message != "Device I/O error") return 20;
  link.Close();
  close(slave);
  return 0;
}

TEST(PosixSerialLink, WritesNeverWaitAndTheWaitWakesForRoom) {
  EXPECT_EQ(RunInChild(WritesNeverWait, 20), 0) << "-1: a write or the wait for room hung";
}

// A link reads its fd only while a read may find something: after a read that emptied it,
// bytes that arrive are left to the kernel until a wait's poll reports the fd, and then none
// is lost or reordered.
int ReadsOnlyWhatAPollReported() {
  int master = -1, slave = -1;
  std::string dir;
  if (int failed = PtyAsCom1(master, slave, dir)) return failed;
  PosixEvents events;
  PosixSerialPorts ports(events);
  OpenResult opened = ports.Open(1, 9600);
  unlink("COM1");
  rmdir(dir.c_str());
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
