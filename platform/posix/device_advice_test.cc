// The refusals and their fixes as a table: the facts of a COM link's device in, the station's
// failure lines out.
#include "platform/posix/device_advice.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <vector>

namespace skyrelay::platform::posix {
namespace {

// ./COM1 linked through `chain` to a character device `device` of the tty type `type`.
DeviceFacts Linked(std::vector<std::string> chain, const std::string& device,
                   const std::string& type = "serial") {
  // The defaults that stay untouched matter as much as what is set: accessError remains 0 and
  // inGroup false, so a row about permissions has to set accessError itself.
  DeviceFacts f;
  f.path = "./COM1";
  f.present = f.resolves = f.link = f.characterDevice = true;
  f.kind = DeviceKind::kCharacterDevice;
  // Needs a chain with at least one entry, and has to come before the move below empties the
  // parameter.
  f.linkTarget = chain.front();
  f.chain = std::move(chain);
  f.device = device;
  f.ttyType = type;
  // Permission bits alone, as ProbeDevice stores them after masking; the file type is carried by
  // kind.
  f.mode = 0660;
  f.owner = "root";
  f.group = "dialout";
  f.user = "skyrelay";
  return f;
}

// Each row pairs one set of facts with the exact message and detail RefuseDevice must give. The
// blocks change one DeviceFacts step by step, and each push_back copies it, so a later change
// leaves earlier rows alone but carries over into the next row of the same block.
TEST(RefuseDevice, SaysWhatIsWrongAndWhatToChange) {
  struct Case {
    const char* what;
    DeviceFacts facts;
    std::string message;  // "" : not refused
    std::string detail;
  };
  std::vector<Case> cases;
  // inGroup is false here as well, yet no refusal is expected: with accessError 0, missing group
  // membership is no reason to refuse.
  cases.push_back({"a serial adapter the user may use", Linked({"/dev/ttyUSB0"}, "/dev/ttyUSB0"),
                   "", ""});
  cases.push_back({"Dire Wolf's pty through its link",
                   Linked({"/tmp/kisstnc", "/dev/pts/4"}, "/dev/pts/4", "pty:slave"), "", ""});
  {
    DeviceFacts f = Linked({"/tmp/kisstnc", "/dev/pts/4"}, "/dev/pts/4", "pty:slave");
    f.owner = "alice";
    f.group = "tty";
    // 0620 gives the owner read and write, the group write alone and others nothing, which the
    // detail shows as crw--w----. Joining the group would not grant reading, so the advice is
    // about users instead.
    f.mode = 0620;
    f.accessError = EACCES;
    cases.push_back({"a pty another user made", f, "Permission denied",
                     "COM1 (./COM1 -> /tmp/kisstnc -> /dev/pts/4): /dev/pts/4 is a pty owned by "
                     "alice (mode crw--w----), which skyrelay may not open: run the software "
                     "TNC as skyrelay, the station's user, or the station as alice"});
    // With root as the owner, the second remedy, running the station as the owner, must drop out
    // of the advice.
    f.owner = "root";
    cases.push_back({"a pty root made", f, "Permission denied",
                     "COM1 (./COM1 -> /tmp/kisstnc -> /dev/pts/4): /dev/pts/4 is a pty owned by "
                     "root (mode crw--w----), which skyrelay may not open: run the software TNC "
                     "as skyrelay, the station's user"});
  }
  {
    // The second hop is relative to /dev/serial/by-id/, so two steps up lead to /dev/ttyUSB0. The
    // detail must quote the chain as written but name the device by its absolute path.
    DeviceFacts f = Linked({"/dev/serial/by-id/usb-FTDI", "../../ttyUSB0"}, "/dev/ttyUSB0");
    f.accessError = EACCES;
    cases.push_back({"a serial device of a group the user is not in", f, "Permission denied",
                     "COM1 (./COM1 -> /dev/serial/by-id/usb-FTDI -> ../../ttyUSB0): "
                     "/dev/ttyUSB0 belongs to group dialout (mode crw-rw----), which skyrelay is "
                     "not in: add skyrelay to the dialout group (adduser skyrelay dialout), "
                     "then log in again or restart the service"});
    // With 0600 the group digit is 0, so joining the group would not help; the expected advice
    // changes from adduser to a rule that opens the mode first.
    f.mode = 0600;
    f.group = "root";
    cases.push_back({"a serial device no group may use", f, "Permission denied",
                     "COM1 (./COM1 -> /dev/serial/by-id/usb-FTDI -> ../../ttyUSB0): "
                     "/dev/ttyUSB0 (owner root, group root, mode crw-------) may not be read "
                     "and written by skyrelay: give its group read and write, e.g. a udev rule "
                     "with GROUP=\"dialout\", MODE=\"0660\", and add skyrelay to that group"});
  }
  // An empty type means that the driver list was read and no tty driver claims the device, which
  // differs from the absent type tested further down.
  cases.push_back({"the null device", Linked({"/dev/null"}, "/dev/null", ""),
                   "Device unavailable",
                   "COM1 (./COM1 -> /dev/null): not a serial device: point COM1 at the TNC's "
                   "serial device or pty"});
  // This device does have a tty driver, so a check for an empty type alone would let it through.
  cases.push_back({"the controlling terminal", Linked({"/dev/tty"}, "/dev/tty", "system:/dev/tty"),
                   "Device unavailable",
                   "COM1 (./COM1 -> /dev/tty): /dev/tty is the terminal of whoever runs the "
                   "station, not a TNC's line: point COM1 at the TNC's serial device or pty"});
  cases.push_back({"the console", Linked({"/dev/console"}, "/dev/console", "system:console"),
                   "Device unavailable",
                   "COM1 (./COM1 -> /dev/console): /dev/console is the system console, not a "
                   "TNC's line: point COM1 at the TNC's serial device or pty"});
  {
    DeviceFacts f = Linked({"/dev/ttyUSB0"}, "/dev/ttyUSB0");
    // An absent type means the list could not be read. That is no evidence against the device, so
    // it must not be refused as the null device is.
    f.ttyType.reset();
    cases.push_back({"no driver list: the open decides", f, "", ""});
  }
  {
    DeviceFacts f = Linked({"/tmp"}, "/tmp");
    // kind and characterDevice hold overlapping facts and have to be changed together; ttyType
    // still says "serial" from Linked and must not win over the kind.
    f.kind = DeviceKind::kDirectory;
    f.characterDevice = false;
    cases.push_back({"a directory", f, "Device unavailable",
                     "COM1 (./COM1 -> /tmp): /tmp is a directory, not a serial device: point "
                     "COM1 at the TNC's serial device or pty (ln -sfn /dev/ttyUSB0 COM1)"});
    f.kind = DeviceKind::kRegularFile;
    f.chain = {"notes.txt"};
    cases.push_back({"a plain file", f, "Device unavailable",
                     "COM1 (./COM1 -> notes.txt): not a serial device: point COM1 at the TNC's "
                     "serial device or pty"});
  }
  {
    // A dangling link: present and link stay true while device is empty, as ProbeDevice leaves it
    // when stat fails. The missing name in the advice therefore has to come from the end of the
    // chain.
    DeviceFacts f = Linked({"/tmp/kisstnc"}, "");
    f.resolves = false;
    f.kind = DeviceKind::kMissing;
    cases.push_back({"a software TNC's link while it is not running", f, "Device unavailable",
                     "COM1 (./COM1 -> /tmp/kisstnc): No such file or directory: /tmp/kisstnc is "
                     "not there; start the software TNC that makes it, or point COM1 at the "
                     "TNC's device or pty"});
    // The last entry now lies under /dev/pts/, which turns the advice from a program that is not
    // running to one that has ended.
    f.chain = {"/tmp/kisstnc", "/dev/pts/7"};
    cases.push_back({"a software TNC's link left behind when it ended", f, "Device unavailable",
                     "COM1 (./COM1 -> /tmp/kisstnc -> /dev/pts/7): No such file or directory: "
                     "/dev/pts/7 is not there; the software TNC that made this pty has ended; "
                     "start it again"});
    // linkTarget still holds /tmp/kisstnc, while the expected detail names /dev/ttyUSB7 alone, so
    // the text must be built from chain.
    f.chain = {"/dev/ttyUSB7"};
    cases.push_back({"an adapter that is unplugged", f, "Device unavailable",
                     "COM1 (./COM1 -> /dev/ttyUSB7): No such file or directory: /dev/ttyUSB7 is "
                     "not there; plug the TNC in, or point COM1 at its device (ls -l "
                     "/dev/serial/by-id/)"});
  }
  {
    // Default facts stand for a name that does not exist: with no chain, the parentheses hold just
    // the path.
    DeviceFacts f;
    f.path = "/dev/ttyS0";
    cases.push_back({"no link and no on-board port", f, "Device unavailable",
                     "COM1 (/dev/ttyS0): No such file or directory: there is no COM1 here; link "
                     "it to the TNC's device (ln -s /dev/ttyUSB0 COM1)"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::optional<Failure> refused = RefuseDevice(c.facts, 1);
    if (c.message.empty()) {
      // The streamed text is evaluated when the expectation fails, that is when refused holds a
      // value, so the dereference is valid.
      EXPECT_FALSE(refused) << refused->message << " / " << refused->detail;
      continue;
    }
    // A failure here leaves the whole test, which protects the dereferences below but also skips
    // the remaining rows.
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->message, c.message);
    EXPECT_EQ(refused->detail, c.detail);
  }
}

TEST(OpenFailure, ErrorsTheProbeCouldNotSee) {
  DeviceFacts f = Linked({"/dev/ttyUSB0"}, "/dev/ttyUSB0");
  Failure busy = OpenFailure(EBUSY, f, 1);
  EXPECT_EQ(busy.message, "Device or resource busy");
  EXPECT_EQ(busy.detail, "COM1 (./COM1 -> /dev/ttyUSB0): another program has it open");
  // Here the system's error text moves into the detail and the message is the general one, unlike
  // EBUSY above, whose error text is the message itself.
  Failure gone = OpenFailure(ENXIO, f, 1);
  EXPECT_EQ(gone.message, "Device unavailable");
  EXPECT_EQ(gone.detail, "COM1 (./COM1 -> /dev/ttyUSB0): No such device or address: no "
                         "hardware answers there; plug the TNC in, or point COM1 at the right "
                         "device");
  // access() said yes but the open was refused (a security module): the permission advice.
  Failure denied = OpenFailure(EACCES, f, 1);
  // accessError in f is still 0, so the advice has to follow from the error number passed in, not
  // from the probe's own finding.
  EXPECT_EQ(denied.message, "Permission denied");
  EXPECT_EQ(denied.detail, "COM1 (./COM1 -> /dev/ttyUSB0): /dev/ttyUSB0 belongs to group "
                           "dialout (mode crw-rw----), which skyrelay is not in: add skyrelay "
                           "to the dialout group (adduser skyrelay dialout), then log in again "
                           "or restart the service");
}

TEST(TtyDriverType, FindsTheDriverOfADevicesNumbers) {
  // The last line has two fields instead of five. Lookups that find no match walk past it, so it
  // must be skipped without harm.
  const std::string drivers =
      "/dev/tty             /dev/tty        5       0 system:/dev/tty\n"
      "serial_8250          /dev/ttyS       4 64-111 serial\n"
      "pty_slave            /dev/pts      136 0-1048575 pty:slave\n"
      "usbserial            /dev/ttyUSB   188 0-511 serial\n"
      "broken line\n";
  EXPECT_EQ(TtyDriverType(drivers, 5, 0), "system:/dev/tty");
  // Both ends of the range 64-111 belong to the driver: 64 and 111 match, 112 does not.
  EXPECT_EQ(TtyDriverType(drivers, 4, 64), "serial");
  EXPECT_EQ(TtyDriverType(drivers, 4, 111), "serial");
  EXPECT_EQ(TtyDriverType(drivers, 4, 112), "");
  EXPECT_EQ(TtyDriverType(drivers, 136, 4), "pty:slave");
  EXPECT_EQ(TtyDriverType(drivers, 1, 3), "");  // /dev/null
  // Major 5 is listed, but its single minor 0 stands for the range 0 to 0, so 1 falls outside it.
  EXPECT_EQ(TtyDriverType(drivers, 5, 1), "");
}

}  // namespace
}  // namespace skyrelay::platform::posix
