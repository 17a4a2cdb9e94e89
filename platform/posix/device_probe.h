// What the configuration check needs to know about a serial device without opening it:
// whether the name is a link and where it points, whether that exists, what it is, and
// whether this user may read and write it. Opening a TNC's device would raise DTR and RTS
// (some TNCs reset or key up on that) and take it from a station already running on it, so
// only lstat, readlink, stat and access are used.
#pragma once

#include <string>

namespace skyrelay::platform::posix {

struct DeviceFacts {
  std::string path;        // the name looked at
  bool present = false;    // the name exists (a dangling link included)
  bool link = false;       // it is a symbolic link
  std::string linkTarget;  // the link's text as written (when `link`)
  bool resolves = false;   // following links ends at something that exists
  bool characterDevice = false;
  int accessError = 0;  // 0 when this user may read and write it, else the errno
};

DeviceFacts ProbeDevice(const std::string& path);

}  // namespace skyrelay::platform::posix
