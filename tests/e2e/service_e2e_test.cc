// The station under a service manager: the sd_notify datagrams it sends to the socket named
// by NOTIFY_SOCKET, received here on an AF_UNIX datagram socket of the test's own. READY=1
// comes once start-up is done; WATCHDOG=1 keeps coming while the main loop makes progress and
// stops while the station is stuck in a write to a TNC that no longer reads.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "tests/e2e/harness.h"

namespace skyrelay::e2e {
namespace {

const std::string kIni = "MYCALL N0CALL-1\r\nCOMPORTA 1\r\nPORTA 2\r\n";

double Now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// A bound AF_UNIX datagram socket, the service manager's end: a path, or an abstract name
// when the name given starts with "@".
class NotifySocket {
 public:
  explicit NotifySocket(const std::string& name) : name_(name) {
    fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string raw = name;
    if (raw[0] == '@') raw[0] = '\0';
    if (fd_ < 0 || raw.size() >= sizeof address.sun_path) return;
    std::memcpy(address.sun_path, raw.data(), raw.size());
    socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + raw.size());
    bound_ = bind(fd_, reinterpret_cast<sockaddr*>(&address), length) == 0;
  }
  ~NotifySocket() {
    if (fd_ >= 0) close(fd_);
    if (bound_ && name_[0] == '/') unlink(name_.c_str());
  }
  bool ok() const { return bound_; }

  // Collects datagrams for `seconds`, or until one equals `until` when that is given.
  void Receive(double seconds, const std::string& until = "") {
    double end = Now() + seconds;
    for (double left = seconds; left > 0; left = end - Now()) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left * 1000) + 1) <= 0) continue;
      char buffer[512];
      ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
      if (n < 0) continue;
      messages.emplace_back(buffer, static_cast<size_t>(n));
      if (!until.empty() && messages.back() == until) return;
    }
  }
  int Count(const std::string& message) const {
    int count = 0;
    for (const auto& m : messages) count += m == message;
    return count;
  }

  std::vector<std::string> messages;

 private:
  std::string name_;
  int fd_ = -1;
  bool bound_ = false;
};

// The station started through env(1): exactly `environment`, no inherited notify variables.
Process StartWith(const ScratchDir& dir, const std::vector<std::string>& environment) {
  std::vector<std::string> args = {"-u", "NOTIFY_SOCKET", "-u", "WATCHDOG_USEC", "-u",
                                   "WATCHDOG_PID"};
  args.insert(args.end(), environment.begin(), environment.end());
  args.push_back(BinaryPath());
  return Process(dir.path(), args, Console::kPipes, "/usr/bin/env");
}

std::string Joined(const std::vector<std::string>& messages) {
  std::string all;
  for (const auto& m : messages) all += "[" + m + "]";
  return all;
}

TEST(ServiceE2e, ReadyOnceAfterStartUpAndWatchdogOnlyWhenAskedFor) {
  struct Case {
    const char* name;
    bool abstract;           // an abstract socket name ("@...") instead of a path
    std::string watchdog;    // WATCHDOG_USEC, empty for none
    bool otherPid;           // WATCHDOG_PID names another process
    bool pings;              // WATCHDOG=1 expected
  };
  const Case cases[] = {
      {"watchdog asked for", false, "2000000", false, true},
      {"abstract socket name", true, "2000000", false, true},
      {"no watchdog", false, "", false, false},
      {"watchdog for another process", false, "2000000", true, false},
      {"watchdog time not a number", false, "2s", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    Pty com1;
    ASSERT_TRUE(com1.ok());
    ASSERT_TRUE(dir.Symlink("COM1", com1.slaveName()));
    ASSERT_TRUE(dir.WriteIni(kIni));
    std::string name = c.abstract ? "@skyrelay-notify-" + std::to_string(getpid())
                                  : dir.path() + "/notify";
    NotifySocket manager(name);
    ASSERT_TRUE(manager.ok()) << std::strerror(errno);
    std::vector<std::string> environment = {"NOTIFY_SOCKET=" + name};
    if (!c.watchdog.empty()) environment.push_back("WATCHDOG_USEC=" + c.watchdog);
    if (c.otherPid) environment.push_back("WATCHDOG_PID=1");
    Process station = StartWith(dir, environment);
    ASSERT_TRUE(station.started());

    manager.Receive(10, "READY=1");
    ASSERT_EQ(manager.Count("READY=1"), 1) << Joined(manager.messages) << station.err();
    // Ready means started: the banner is out and the set-up went to the TNC first.
    station.ReadFor(0.2);
    EXPECT_NE(station.out().find("initalized - Press <F10> to exit"), std::string::npos);
    EXPECT_EQ(manager.messages.front(), "READY=1") << Joined(manager.messages);

    manager.Receive(3.5);
    EXPECT_EQ(manager.Count("READY=1"), 1) << Joined(manager.messages);
    if (c.pings) {
      // An idle station wakes for the pings alone: four per watchdog time.
      EXPECT_GE(manager.Count("WATCHDOG=1"), 2) << Joined(manager.messages);
    } else {
      EXPECT_EQ(manager.Count("WATCHDOG=1"), 0) << Joined(manager.messages);
    }
    EXPECT_EQ(manager.messages.size(),
              static_cast<size_t>(manager.Count("READY=1") + manager.Count("WATCHDOG=1")))
        << Joined(manager.messages);

    ASSERT_TRUE(station.Signal(SIGTERM));
    ExitStatus status = station.WaitOrKill(10);
    EXPECT_TRUE(status.exited && status.code == 0) << Describe(status);
  }
}

// A failed start-up is never reported ready; a socket nobody listens on changes nothing.
TEST(ServiceE2e, NoReadyForAFailedStartAndNoListenerIsHarmless) {
  {
    ScratchDir dir;  // no SKYRELAY.INI
    NotifySocket manager(dir.path() + "/notify");
    ASSERT_TRUE(manager.ok());
    Process station = StartWith(dir, {"NOTIFY_SOCKET=" + dir.path() + "/notify",
                                      "WATCHDOG_USEC=2000000"});
    ExitStatus status = station.WaitOrKill(10);
    EXPECT_TRUE(status.exited && status.code == 1) << Describe(status);
    ASSERT_FALSE(station.ErrLines().empty());
    EXPECT_EQ(station.ErrLines()[0], "File not found");
    manager.Receive(0.5);
    EXPECT_TRUE(manager.messages.empty()) << Joined(manager.messages);
  }
  {
    ScratchDir dir;
    ASSERT_TRUE(dir.WriteIni("MYCALL N0CALL-1\r\n"));
    Process station = StartWith(dir, {"NOTIFY_SOCKET=" + dir.path() + "/nobody-listens",
                                      "WATCHDOG_USEC=400000"});
    ASSERT_TRUE(station.ReadStdoutUntil("initalized - Press <F10> to exit", 10)) << station.err();
    station.ReadFor(1.5);
    ASSERT_TRUE(station.WriteStdin(std::string("\0D", 2)));
    ExitStatus status = station.WaitOrKill(10);
    EXPECT_TRUE(status.exited && status.code == 0) << Describe(status);
    EXPECT_EQ(station.err(), "");
  }
}

// A busy station passes its main loop thousands of times a second; the service manager still
// hears from it at most once per quarter of the watchdog time (here a second).
TEST(ServiceE2e, WatchdogPingsAreSpacedWhileTrafficKeepsTheLoopBusy) {
  ScratchDir dir;
  Pty com1;
  ASSERT_TRUE(com1.ok());
  ASSERT_TRUE(dir.Symlink("COM1", com1.slaveName()));
  ASSERT_TRUE(dir.WriteIni(kIni));
  NotifySocket manager(dir.path() + "/notify");
  ASSERT_TRUE(manager.ok());
  Process station = StartWith(dir, {"NOTIFY_SOCKET=" + dir.path() + "/notify",
                                    "WATCHDOG_USEC=4000000"});
  manager.Receive(10, "READY=1");
  ASSERT_EQ(manager.Count("READY=1"), 1) << station.err();
  // A frame no rule repeats (its one path entry is used up), fed for three seconds.
  const std::string heard(
      "\xC0\x00\x82\xA0\xA4\xA6\x40\x40\x60\x9C\x9E\x86\x98\xAA\x8A\x74"
      "\x9C\x60\x86\x82\x98\x98\xE3\x03\xF0>Test\r\xC0",
      32);
  manager.messages.clear();
  size_t before = station.out().size();
  // Its console lines are read all along: a log reader that falls behind is not this test.
  double end = Now() + 3;
  while (Now() < end) {
    ASSERT_TRUE(com1.Write(heard, 5)) << "the station stopped reading COM1";
    com1.DrainWaiting();
    station.ReadFor(0.002);
    manager.Receive(0.002);
  }
  manager.Receive(0.2);
  station.ReadFor(0.2);
  size_t heardLines = 0;
  for (size_t at = station.out().find(" IN:", before); at != std::string::npos;
       at = station.out().find(" IN:", at + 1)) {
    ++heardLines;
  }
  EXPECT_GT(heardLines, 100u) << "the traffic did not keep the loop busy";
  EXPECT_GE(manager.Count("WATCHDOG=1"), 2) << Joined(manager.messages);
  EXPECT_LE(manager.Count("WATCHDOG=1"), 4) << Joined(manager.messages);
  ASSERT_TRUE(station.Signal(SIGTERM));
  EXPECT_EQ(station.WaitOrKill(10).code, 0);
}

// A TNC that stops reading no longer holds the station in a write: its frames wait in the
// bounded transmit queue (or are dropped), the main loop goes on, and so do the pings. The
// watchdog is left for a station that really hangs.
TEST(ServiceE2e, WatchdogKeepsPingingWhileALinkStopsReading) {
  ScratchDir dir;
  Pty com1;
  ASSERT_TRUE(com1.ok());
  ASSERT_TRUE(dir.Symlink("COM1", com1.slaveName()));
  // Sixteen copies of every repeat and no hold time: every frame heard goes out again.
  ASSERT_TRUE(dir.WriteIni("MYCALL N0CALL-1\r\nCOMPORTA 1\r\nPORTA 2222222222222222\r\n"));
  NotifySocket manager(dir.path() + "/notify");
  ASSERT_TRUE(manager.ok());
  Process station = StartWith(dir, {"NOTIFY_SOCKET=" + dir.path() + "/notify",
                                    "WATCHDOG_USEC=400000"});
  manager.Receive(10, "READY=1");
  ASSERT_EQ(manager.Count("READY=1"), 1) << station.err();

  // NOCLUE-10>APRS,N0CALL-1:>Test, fed while nothing the station writes to COM1 is read:
  // 2000 frames ask for 32000 copies, far more than the line and the queue hold.
  const std::string heard(
      "\xC0\x00\x82\xA0\xA4\xA6\x40\x40\x60\x9C\x9E\x86\x98\xAA\x8A\x74"
      "\x9C\x60\x86\x82\x98\x98\x63\x03\xF0>Test\r\xC0",
      32);
  for (int i = 0; i < 2000; ++i) {
    ASSERT_TRUE(com1.Write(heard, 5)) << "the station stopped taking COM1's input at " << i;
    station.ReadFor(0.001);
  }
  manager.messages.clear();
  manager.Receive(3);
  EXPECT_GE(manager.Count("WATCHDOG=1"), 2) << Joined(manager.messages);

  ASSERT_TRUE(station.Signal(SIGTERM));
  ExitStatus status = station.WaitOrKill(10);
  EXPECT_TRUE(status.exited && status.code == 0) << Describe(status);
}

}  // namespace
}  // namespace skyrelay::e2e
