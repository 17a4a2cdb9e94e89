// The failure lines an operator sees when a serial link cannot be opened: the first stderr
// line is the station's message, the second names COM1, its path and a link's target, and
// says what to do. A second copy of the station on the same device fails as a busy device.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <pwd.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/harness.h"

namespace skyrelay::e2e {
namespace {

const std::string kIni = "MYCALL N0CALL-1\r\nCOMPORTA 1\r\nPORTA 2\r\n";
const std::string kSetup("\xC0\x01\x32\xC0\r\xC0\x02\x3F\xC0\r\xC0\x03\x0A\xC0\r", 15);

std::string Dump(const Process& p) { return "stdout:\n" + p.out() + "stderr:\n" + p.err(); }

constexpr gid_t kDialout = 20;  // Debian's dialout group

std::string UserName(uid_t uid) {
  const passwd* pw = getpwuid(uid);
  return pw ? pw->pw_name : std::to_string(uid);
}

// Whether the kernel's tty driver list serves 4:64, the first on-board serial port.
bool SerialPortListed() {
  std::ifstream drivers("/proc/tty/drivers");
  std::string line;
  while (std::getline(drivers, line)) {
    std::istringstream fields(line);
    std::string name, node, major, minors;
    if ((fields >> name >> node >> major >> minors) && major == "4" &&
        (minors == "64" || minors.rfind("64-", 0) == 0)) {
      return true;
    }
  }
  return false;
}

TEST(DeviceMessagesE2e, EachOpenFailureSaysWhatToDo) {
  struct Case {
    const char* name;
    // Sets up COM1 in the directory; returns the second line expected.
    std::function<std::string(ScratchDir&, Pty&)> setUp;
    std::string first;
    bool needsRoot;  // mknod
    std::string ini = kIni;
    bool needsSerialPort = false;  // the kernel serves 4:64 (the 8250 driver)
  };
  const Case cases[] = {
      {"dangling link",
       [](ScratchDir& d, Pty&) {
         EXPECT_TRUE(d.Symlink("COM1", "/dev/ttyUSB97"));
         return std::string("COM1 (./COM1 -> /dev/ttyUSB97): No such file or directory: "
                            "/dev/ttyUSB97 is not there; plug the TNC in, or point COM1 at its "
                            "device (ls -l /dev/serial/by-id/)");
       },
       "Device unavailable", false},
      {"no link and no fallback device",
       [](ScratchDir&, Pty&) {
         return std::string("COM2 (/dev/ttyS1): No such file or directory: there is no COM2 "
                            "here; link it to the TNC's device (ln -s /dev/ttyUSB0 COM2)");
       },
       "Device unavailable", false, "MYCALL N0CALL-1\r\nCOMPORTA 2\r\nPORTA 2\r\n"},
      {"link to a plain file",
       [](ScratchDir& d, Pty&) {
         EXPECT_TRUE(d.WriteFile("notes.txt", "x"));
         EXPECT_EQ(chmod((d.path() + "/notes.txt").c_str(), 0666), 0);
         EXPECT_TRUE(d.Symlink("COM1", "notes.txt"));
         return std::string("COM1 (./COM1 -> notes.txt): not a serial device: point COM1 at "
                            "the TNC's serial device or pty");
       },
       "Device unavailable", false},
      {"pty the user may not open",
       [](ScratchDir& d, Pty& pty) {
         EXPECT_TRUE(d.Symlink("COM1", pty.slaveName()));
         EXPECT_EQ(chmod(pty.slaveName().c_str(), 0), 0);
         struct stat st {};
         EXPECT_EQ(stat(pty.slaveName().c_str(), &st), 0);
         const std::string owner = UserName(st.st_uid);
         const std::string me = geteuid() == 0 ? "nobody" : UserName(geteuid());
         return "COM1 (./COM1 -> " + pty.slaveName() + "): " + pty.slaveName() +
                " is a pty owned by " + owner + " (mode c---------), which " + me +
                " may not open: run the software TNC as " + me + ", the station's user";
       },
       "Permission denied", false},
      {"plain file the user may not open either",
       [](ScratchDir& d, Pty&) {
         EXPECT_TRUE(d.WriteFile("notes.txt", "x"));
         EXPECT_EQ(chmod((d.path() + "/notes.txt").c_str(), 0600), 0);
         EXPECT_TRUE(d.Symlink("COM1", "notes.txt"));
         return std::string("COM1 (./COM1 -> notes.txt): not a serial device: point COM1 at "
                            "the TNC's serial device or pty");
       },
       "Device unavailable", true},
      {"serial device of a group the user is not in, reached through two links",
       [](ScratchDir& d, Pty&) {
         // The first on-board serial port's numbers, in a node of the dialout group made
         // here, behind a by-id style link (written relative to its own directory).
         EXPECT_EQ(mknod((d.path() + "/ttyS0").c_str(), S_IFCHR | 0660, makedev(4, 64)), 0);
         EXPECT_EQ(chown((d.path() + "/ttyS0").c_str(), 0, kDialout), 0);
         EXPECT_EQ(chmod((d.path() + "/ttyS0").c_str(), 0660), 0);
         EXPECT_EQ(mkdir((d.path() + "/by-id").c_str(), 0755), 0);
         EXPECT_TRUE(d.Symlink("by-id/tnc", "../ttyS0"));
         EXPECT_TRUE(d.Symlink("COM1", d.path() + "/by-id/tnc"));
         return "COM1 (./COM1 -> " + d.path() + "/by-id/tnc -> ../ttyS0): " + d.path() +
                "/ttyS0 belongs to group dialout (mode crw-rw----), which nobody is not in: add "
                "nobody to the dialout group (adduser nobody dialout), then log in again or "
                "restart the service";
       },
       "Permission denied", true, kIni, true},
      {"a directory",
       [](ScratchDir& d, Pty&) {
         EXPECT_TRUE(d.Symlink("COM1", "/tmp"));
         return std::string("COM1 (./COM1 -> /tmp): /tmp is a directory, not a serial device: "
                            "point COM1 at the TNC's serial device or pty (ln -sfn /dev/ttyUSB0 "
                            "COM1)");
       },
       "Device unavailable", false},
      {"the null device",
       [](ScratchDir& d, Pty&) {
         EXPECT_TRUE(d.Symlink("COM1", "/dev/null"));
         return std::string("COM1 (./COM1 -> /dev/null): not a serial device: point COM1 at "
                            "the TNC's serial device or pty");
       },
       "Device unavailable", false},
      {"the terminal of whoever runs it",
       [](ScratchDir& d, Pty&) {
         EXPECT_TRUE(d.Symlink("COM1", "/dev/tty"));
         return std::string("COM1 (./COM1 -> /dev/tty): /dev/tty is the terminal of whoever "
                            "runs the station, not a TNC's line: point COM1 at the TNC's serial "
                            "device or pty");
       },
       "Device unavailable", false},
      {"a software TNC's link left behind",
       [](ScratchDir& d, Pty&) {
         EXPECT_TRUE(d.Symlink("kisstnc", "/dev/pts/999999"));
         EXPECT_TRUE(d.Symlink("COM1", d.path() + "/kisstnc"));
         return "COM1 (./COM1 -> " + d.path() +
                "/kisstnc -> /dev/pts/999999): No such file or directory: /dev/pts/999999 is "
                "not there; the software TNC that made this pty has ended; start it again";
       },
       "Device unavailable", false},
  };
  // The station runs as an unprivileged user, so file modes apply: as root, through setpriv,
  // on a copy that user can reach wherever the build directory is.
  const bool root = geteuid() == 0;
  if (root && access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "setpriv is not installed";
  const ProgramCopy copy(BinaryPath());
  if (root) {
    ASSERT_TRUE(copy.ok()) << "other users cannot run the copy " << copy.path();
  }
  std::vector<std::string> passedOver;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needsRoot && !root) {  // the pty case covers the permission path
      passedOver.push_back(c.name);
      continue;
    }
    if (c.needsSerialPort && !SerialPortListed()) continue;
    // The fallback device of COM2 must be absent for its case; machines that have it skip.
    if (c.ini != kIni && access("/dev/ttyS1", F_OK) == 0) continue;
    ScratchDir dir;
    Pty pty;
    ASSERT_TRUE(pty.ok());
    ASSERT_TRUE(dir.WriteIni(c.ini));
    std::string second = c.setUp(dir, pty);
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    ASSERT_EQ(chmod((dir.path() + "/SKYRELAY.INI").c_str(), 0644), 0);
    Process station = root ? Process(dir.path(),
                                     {"--reuid=65534", "--regid=65534", "--clear-groups",
                                      copy.path()},
                                     Console::kPipes, "/usr/bin/setpriv")
                           : Process(dir.path());
    ExitStatus status = station.WaitOrKill(10);
    EXPECT_TRUE(status.exited && status.code == 1) << Describe(status) << Dump(station);
    EXPECT_EQ(station.ErrLines(), (std::vector<std::string>{c.first, second})) << Dump(station);
  }
  for (const std::string& name : passedOver) {
    std::cout << "not run: " << name << " (not root: the station runs as this user, with no "
              << "other user to switch to)\n";
  }
}

// A second copy started on the same device (even as root, where TIOCEXCL does not stop it)
// fails as a busy device and sends nothing; the first runs on.
TEST(DeviceMessagesE2e, SecondCopyOnTheSameDeviceFailsBusy) {
  ScratchDir dir;
  Pty com1;
  ASSERT_TRUE(com1.ok());
  ASSERT_TRUE(dir.Symlink("COM1", com1.slaveName()));
  ASSERT_TRUE(dir.WriteIni(kIni));
  Process first(dir.path());
  ASSERT_TRUE(first.ReadStdoutUntil("initalized", 10)) << Dump(first);
  ASSERT_TRUE(com1.ReadUntil(kSetup, 10));
  com1.ReadFor(0.3);  // the first copy's startup frame
  com1.ClearReceived();

  Process second(dir.path());
  ExitStatus status = second.WaitOrKill(10);
  EXPECT_TRUE(status.exited && status.code == 1) << Describe(status) << Dump(second);
  EXPECT_EQ(second.ErrLines(),
            (std::vector<std::string>{"Device or resource busy",
                                      "COM1 (./COM1 -> " + com1.slaveName() +
                                          "): another program has it open"}))
      << Dump(second);
  com1.ReadFor(0.5);
  EXPECT_EQ(com1.received(), "") << "the second copy wrote to the line";

  // Once the first has stopped, the device is free again.
  ASSERT_TRUE(first.WriteStdin(std::string("\0D", 2)));
  EXPECT_EQ(first.WaitOrKill(10).code, 0);
  Process third(dir.path());
  EXPECT_TRUE(third.ReadStdoutUntil("initalized", 10)) << Dump(third);
  ASSERT_TRUE(third.WriteStdin(std::string("\0D", 2)));
  EXPECT_EQ(third.WaitOrKill(10).code, 0);
}

}  // namespace
}  // namespace skyrelay::e2e
