#include "platform/posix/device_probe.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace skyrelay::platform::posix {

DeviceFacts ProbeDevice(const std::string& path) {
  DeviceFacts facts;
  facts.path = path;
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return facts;
  facts.present = true;
  if (S_ISLNK(st.st_mode)) {
    facts.link = true;
    std::vector<char> buffer(4096);
    ssize_t n = readlink(path.c_str(), buffer.data(), buffer.size());
    if (n > 0) facts.linkTarget.assign(buffer.data(), static_cast<size_t>(n));
  }
  if (stat(path.c_str(), &st) != 0) return facts;
  facts.resolves = true;
  facts.characterDevice = S_ISCHR(st.st_mode);
  // access() asks with the real user and group ids: the ones the station runs with.
  if (access(path.c_str(), R_OK | W_OK) != 0) facts.accessError = errno;
  return facts;
}

}  // namespace skyrelay::platform::posix
