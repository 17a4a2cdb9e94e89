// Compiled for size: this code runs at start-up or now and then, off the path a heard frame takes.
#include "platform/posix/file_fix.h"

#include <cerrno>

namespace skyrelay::platform::posix {

std::string FixForFile(int error, std::string_view option) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return "create the directory first, or name a file in one that exists";
    case EACCES:
    case EPERM:
      return "let the station's user write there, or name a file where it may";
    case EROFS:
      return "the file system is read-only; name a file on a writable one";
    case EISDIR:
      return "that is a directory; name a file in it";
    case ENXIO:
      return "a FIFO needs its reader running before the station starts";
    default:
      return "name another file with " + std::string(option);
  }
}

}  // namespace skyrelay::platform::posix
