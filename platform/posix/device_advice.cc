// Compiled for size: this code runs at start-up or now and then, off the path a heard frame takes.
#include "platform/posix/device_advice.h"

#include <cerrno>
#include <cstring>

#include "util/failure_text.h"

namespace skyrelay::platform::posix {

namespace {

std::string Reason(int error) { return std::strerror(error); }

std::string Com(int comNumber) { return "COM" + std::to_string(comNumber); }

// The final file as the operator knows it: its absolute path, else the last link's text.
std::string Final(const DeviceFacts& facts) {
  if (!facts.device.empty()) return facts.device;
  if (!facts.chain.empty()) return facts.chain.back();
  return facts.path;
}

bool IsPty(const DeviceFacts& facts) {
  return (facts.ttyType && *facts.ttyType == "pty:slave") ||
         facts.device.rfind("/dev/pts/", 0) == 0;
}

Failure NotSerial(const DeviceFacts& facts, int com) {
  return {text::kDeviceUnavailable, DeviceName(facts, com) + ": not a serial device: point " +
                                    Com(com) + " at the TNC's serial device or pty"};
}

// Who may open the device and what to change so that this user may.
std::string PermissionAdvice(const DeviceFacts& facts) {
  const std::string device = Final(facts);
  const std::string& user = facts.user;
  if (IsPty(facts)) {
    // A pty belongs to the user of the program that made it (the software TNC), mode 620.
    std::string advice = device + " is a pty owned by " + facts.owner + " (mode " +
                         ModeText(facts) + "), which " + user +
                         " may not open: run the software TNC as " + user +
                         ", the station's user";
    if (facts.owner != "root" && facts.owner != user) {
      advice += ", or the station as " + facts.owner;
    }
    return advice;
  }
  if ((facts.mode & 060) == 060 && !facts.inGroup) {
    return device + " belongs to group " + facts.group + " (mode " + ModeText(facts) +
           "), which " + user + " is not in: add " + user + " to the " + facts.group +
           " group (adduser " + user + " " + facts.group +
           "), then log in again or restart the service";
  }
  return device + " (owner " + facts.owner + ", group " + facts.group + ", mode " +
         ModeText(facts) + ") may not be read and written by " + user +
         ": give its group read and write, e.g. a udev rule with GROUP=\"dialout\", "
         "MODE=\"0660\", and add " +
         user + " to that group";
}

}  // namespace

std::string ModeText(const DeviceFacts& facts) {
  char type = '-';
  switch (facts.kind) {
    case DeviceKind::kCharacterDevice: type = 'c'; break;
    case DeviceKind::kDirectory: type = 'd'; break;
    default: break;
  }
  std::string text(1, type);
  const char* letters = "rwxrwxrwx";
  for (int bit = 0; bit < 9; ++bit) {
    text += (facts.mode & (0400u >> bit)) ? letters[bit] : '-';
  }
  return text;
}

std::string DeviceName(const DeviceFacts& facts, int comNumber) {
  std::string name = Com(comNumber) + " (" + facts.path;
  for (const std::string& hop : facts.chain) name += " -> " + hop;
  return name + ")";
}

std::optional<Failure> RefuseDevice(const DeviceFacts& facts, int com) {
  const std::string name = DeviceName(facts, com);
  if (!facts.present) {
    return Failure{text::kDeviceUnavailable, name + ": " + Reason(ENOENT) + ": there is no " +
                                             Com(com) + " here; link it to the TNC's device " +
                                             "(ln -s /dev/ttyUSB0 " + Com(com) + ")"};
  }
  if (!facts.resolves) {
    const std::string missing = Final(facts);
    std::string fix;
    if (missing.rfind("/dev/pts/", 0) == 0) {
      // A pty lives only as long as the program that made it: the link outlived its TNC.
      fix = "the software TNC that made this pty has ended; start it again";
    } else if (missing.rfind("/dev/", 0) == 0) {
      fix = "plug the TNC in, or point " + Com(com) + " at its device (ls -l /dev/serial/by-id/)";
    } else {
      fix = "start the software TNC that makes it, or point " + Com(com) +
            " at the TNC's device or pty";
    }
    return Failure{text::kDeviceUnavailable,
                   name + ": " + Reason(ENOENT) + ": " + missing + " is not there; " + fix};
  }
  switch (facts.kind) {
    case DeviceKind::kDirectory:
      return Failure{text::kDeviceUnavailable, name + ": " + Final(facts) +
                                               " is a directory, not a serial device: point " +
                                               Com(com) + " at the TNC's serial device or pty " +
                                               "(ln -sfn /dev/ttyUSB0 " + Com(com) + ")"};
    case DeviceKind::kCharacterDevice:
      break;
    default:
      return NotSerial(facts, com);
  }
  if (facts.ttyType) {
    // Unread (absent) list: the open and its terminal test decide.
    const std::string& type = *facts.ttyType;
    if (type.empty()) return NotSerial(facts, com);
    if (type.rfind("system", 0) == 0) {
      std::string what = type == "system:/dev/tty"  ? "the terminal of whoever runs the station"
                         : type == "system:console" ? "the system console"
                                                    : "the pty multiplexer";
      return Failure{text::kDeviceUnavailable, name + ": " + Final(facts) + " is " + what +
                                               ", not a TNC's line: point " + Com(com) +
                                               " at the TNC's serial device or pty"};
    }
  }
  if (facts.accessError == EACCES || facts.accessError == EPERM) {
    return Failure{Reason(facts.accessError), name + ": " + PermissionAdvice(facts)};
  }
  if (facts.accessError != 0) return Failure{Reason(facts.accessError), name};
  return std::nullopt;
}

Failure OpenFailure(int error, const DeviceFacts& facts, int com) {
  const std::string name = DeviceName(facts, com);
  switch (error) {
    case ENOENT:
    case ENOTDIR:
    case ELOOP:
    case EISDIR:
    case EACCES:
    case EPERM:
      // What the facts say when they already tell it (a device gone since the probe, or a
      // permission the probe's access() did not see).
      if (std::optional<Failure> refused = RefuseDevice(facts, com)) return *refused;
      if (error == EACCES || error == EPERM) {
        return {Reason(error), name + ": " + PermissionAdvice(facts)};
      }
      return {Reason(error), name};
    case ENXIO:
    case ENODEV:
    case EIO:
      return {text::kDeviceUnavailable, name + ": " + Reason(error) +
                                        ": no hardware answers there; plug the TNC in, or "
                                        "point " + Com(com) + " at the right device"};
    case EBUSY:
      return {Reason(error), name + ": another program has it open"};
    default:
      return {Reason(error), name};
  }
}

}  // namespace skyrelay::platform::posix
