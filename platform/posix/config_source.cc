// Compiled for size: this code runs at start-up or now and then, off the path a heard frame takes.
#include "platform/posix/config_source.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <vector>

#include "util/failure_text.h"

namespace skyrelay::platform::posix {

namespace {

// `name` equals `wanted` with the ASCII letters a-z and A-Z taken as equal. Not strcasecmp:
// that folds by the locale (in a Turkish one "I" is no capital "i").
bool EqualsIgnoringAsciiCase(std::string_view name, std::string_view wanted) {
  if (name.size() != wanted.size()) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    auto fold = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 0x20) : c; };
    if (fold(name[i]) != fold(wanted[i])) return false;
  }
  return true;
}

// Names in `directory` equal to `wanted` when case is ignored (ASCII letters only).
std::vector<std::string> CaseBlindMatches(const std::string& directory, std::string_view wanted) {
  std::vector<std::string> names;
  DIR* dir = opendir(directory.c_str());
  if (!dir) return names;
  while (dirent* entry = readdir(dir)) {
    if (EqualsIgnoringAsciiCase(entry->d_name, wanted)) names.emplace_back(entry->d_name);
  }
  closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

// What a file that is not a regular one is, for the operator.
const char* KindOf(mode_t mode) {
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a plain file";
}

// The failure for a name that is no regular file: it could wait for ever (a FIFO without a
// writer, a terminal) or never end (/dev/zero), so it is refused before any read.
FileResult NotAFile(const std::string& name, mode_t mode);

FileResult Fail(std::string message, std::string detail) {
  FileResult result;
  result.failure = {std::move(message), std::move(detail)};
  return result;
}

FileResult NotAFile(const std::string& name, mode_t mode) {
  return Fail(text::kBadFileName, name + " is " + KindOf(mode) + ", not a regular file");
}

}  // namespace

FileResult PosixConfigSource::ReadConfiguration() {
  std::string name = fileName_;
  std::string path = directory_ + "/" + name;
  // O_NONBLOCK so a FIFO without a writer cannot hang the start; cleared before reading.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0 && errno == ENOENT) {
    std::vector<std::string> matches = CaseBlindMatches(directory_, fileName_);
    if (matches.empty()) {
      return Fail(text::kFileNotFound, name + (directory_ == "." ? " in the current directory"
                                                              : " in " + directory_));
    }
    if (matches.size() > 1) {
      std::string list;
      for (const std::string& m : matches) list += (list.empty() ? "" : ", ") + m;
      return Fail(text::kFileNotFound, name + " is absent and several names match it: " + list);
    }
    name = matches.front();
    path = directory_ + "/" + name;
    fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  }
  if (fd < 0) {
    int error = errno;
    if (error == ENOENT) return Fail(text::kFileNotFound, name);
    struct stat st {};
    // A socket cannot be opened at all.
    if (error == ENXIO && stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
      return NotAFile(name, st.st_mode);
    }
    return Fail(std::strerror(error), name);
  }
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    int error = errno;
    close(fd);
    return Fail(std::strerror(error), name);
  }
  if (S_ISDIR(st.st_mode)) {
    close(fd);
    return Fail(std::strerror(EISDIR), name);
  }
  if (!S_ISREG(st.st_mode)) {
    close(fd);
    return NotAFile(name, st.st_mode);
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);

  std::string contents;
  char buffer[65536];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int error = errno;
      close(fd);
      return Fail(std::strerror(error), name);
    }
    if (n == 0) break;
    if (contents.size() + static_cast<size_t>(n) > kMaxConfigurationBytes) {
      close(fd);
      return Fail("File too large",
                  name + " is longer than " + std::to_string(kMaxConfigurationBytes) + " bytes");
    }
    contents.append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  FileResult result;
  result.contents = std::move(contents);
  return result;
}

PosixConfigSource ConfigSourceFor(const std::string& pathOrDirectory) {
  struct stat st {};
  if (pathOrDirectory.empty() ||
      (stat(pathOrDirectory.c_str(), &st) == 0 && S_ISDIR(st.st_mode))) {
    return PosixConfigSource(pathOrDirectory.empty() ? "." : pathOrDirectory);
  }
  size_t slash = pathOrDirectory.rfind('/');
  if (slash == std::string::npos) return PosixConfigSource(".", pathOrDirectory);
  return PosixConfigSource(slash == 0 ? "/" : pathOrDirectory.substr(0, slash),
                           pathOrDirectory.substr(slash + 1));
}

}  // namespace skyrelay::platform::posix
