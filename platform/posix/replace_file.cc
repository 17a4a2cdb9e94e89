#include "platform/posix/replace_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace skyrelay::platform::posix {

namespace {

// The process's umask, read without changing it (Linux 4.7 on shows it in /proc); else 022.
mode_t CurrentUmask() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Umask:", 0) == 0) {
      return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8) & 0777);
    }
  }
  return 022;
}

std::string Reason(const char* what, const std::string& path, int error) {
  return std::string(what) + " " + path + ": " + std::strerror(error);
}

}  // namespace

std::optional<std::string> ReplaceFile(const std::string& path, std::string_view contents) {
  size_t slash = path.rfind('/');
  std::string directory = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string temp = directory + "." + name + ".XXXXXX";
  // mkostemp creates the file with O_EXCL under a name of its own choosing: whatever lies in
  // the directory (a link to someone's file above all) is never opened.
  int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return Reason("cannot write", path, errno);

  int error = 0;
  if (fchmod(fd, 0666 & ~CurrentUmask()) != 0) error = errno;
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
  if (rename(temp.c_str(), path.c_str()) != 0) {
    error = errno;
    unlink(temp.c_str());
    return Reason("cannot replace", path, error);
  }
  return std::nullopt;
}

}  // namespace skyrelay::platform::posix
