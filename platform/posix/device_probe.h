// What the station knows about a serial device before it opens it: the chain of links from
// the name to the final file (COM1 -> /tmp/kisstnc -> /dev/pts/4), what that file is, which
// tty driver claims a character device's numbers, who owns it, and whether this user may read
// and write it. Opening a TNC's device would raise DTR and RTS (some TNCs reset or key up on
// that) and take it from a station already running on it, so only lstat, readlink, stat,
// access and the kernel's list of tty drivers are used.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace skyrelay::platform::posix {

enum class DeviceKind { kMissing, kCharacterDevice, kDirectory, kRegularFile, kOther };

struct DeviceFacts {
  std::string path;        // the name looked at
  bool present = false;    // the name exists (a dangling link included)
  bool link = false;       // it is a symbolic link
  std::string linkTarget;  // the link's text as written (when `link`)
  // Every link's text in turn, as written, ending with the final file's name: for COM1 ->
  // /tmp/kisstnc -> /dev/pts/4 that is {"/tmp/kisstnc", "/dev/pts/4"}. Empty for no link.
  std::vector<std::string> chain;
  std::string device;      // the final file as an absolute path (when it resolves)
  bool resolves = false;   // following links ends at something that exists
  DeviceKind kind = DeviceKind::kMissing;
  bool characterDevice = false;
  // For a character device: the type the kernel's tty driver list gives its numbers
  // ("serial", "pty:slave", "system:/dev/tty", ...), "" when no tty driver claims them, and
  // absent when the list cannot be read.
  std::optional<std::string> ttyType;
  mode_t mode = 0;     // permission bits of the final file
  std::string owner;   // its owner's and group's names (numbers when they have none)
  std::string group;
  std::string user;    // the user this process runs as
  bool inGroup = false;  // this process holds the file's group
  int accessError = 0;   // 0 when this user may read and write it, else the errno
};

DeviceFacts ProbeDevice(const std::string& path);

// The type of the tty driver that serves `major`:`minor` in `drivers` (the text of
// /proc/tty/drivers: name, node, major, minor or minor range, type per line); "" for none.
std::string TtyDriverType(const std::string& drivers, unsigned major, unsigned minor);

}  // namespace skyrelay::platform::posix
