// Compiled for size: this code runs at start-up or now and then, off the path a heard frame takes.
#include "platform/posix/replace_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/posix/file_checks.h"

namespace skyrelay::platform::posix {

namespace {

// The process's umask, read without changing it (Linux 4.7 on shows it in /proc); else 022.
// Read with plain system calls: a file stream would bring the C++ locale machinery into the
// station's memory for one line of text.
mode_t CurrentUmask() {
  int fd = open("/proc/self/status", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 022;
  std::string status;
  char buffer[1024];
  ssize_t n;
  // The status file is a few kB; anything past 64 kB is not the kernel's.
  while (status.size() < (1 << 16) && ((n = read(fd, buffer, sizeof buffer)) > 0 ||
                                        (n < 0 && errno == EINTR))) {
    if (n > 0) status.append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  size_t at = status.rfind("\nUmask:");
  if (at == std::string::npos) return 022;
  return static_cast<mode_t>(std::strtoul(status.c_str() + at + 7, nullptr, 8) & 0777);
}

std::string Reason(const char* what, const std::string& path, int error) {
  return std::string(what) + " " + path + ": " + std::strerror(error);
}

}  // namespace

std::optional<std::string> ReplaceFile(const std::string& path, std::string_view contents,
                                       std::optional<mode_t> mode) {
  size_t slash = path.rfind('/');
  std::string directory = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string temp = directory + "." + name + ".XXXXXX";
  // mkostemp creates the file with O_EXCL under a name of its own choosing: whatever lies in
  // the directory (a link to someone's file above all) is never opened.
  int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return Reason("cannot write", path, errno);

  int error = 0;
  if (fchmod(fd, mode ? *mode : 0666 & ~CurrentUmask()) != 0) error = errno;
  size_t written = 0;
  while (error == 0 && written < contents.size()) {
    ssize_t n = write(fd, contents.data() + written, contents.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = errno;
    } else {
      written += static_cast<size_t>(n);
    }
  }
  if (close(fd) != 0 && error == 0) error = errno;
  if (error != 0) {
    unlink(temp.c_str());
    return Reason("cannot write", path, error);
  }
  // Looked at again just before the rename: what stood there at the last write may have been
  // swapped for something a rename must not turn into a regular file (as root, a device).
  int lstatError = 0;
  FileKind kind = KindAt(path, &lstatError);
  if (!Replaceable(kind)) {
    unlink(temp.c_str());
    if (kind == FileKind::kDirectory) return Reason("cannot replace", path, EISDIR);
    if (kind == FileKind::kUnknown && lstatError != 0) {
      return Reason("cannot replace", path, lstatError);
    }
    return "cannot replace " + path + ": is " + std::string(KindName(kind)) +
           ", not a regular file";
  }
  if (rename(temp.c_str(), path.c_str()) != 0) {
    error = errno;
    unlink(temp.c_str());
    return Reason("cannot replace", path, error);
  }
  return std::nullopt;
}

}  // namespace skyrelay::platform::posix
