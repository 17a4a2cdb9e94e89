// Compiled for size: this code runs at start-up or now and then, off the path a heard frame takes.
#include "platform/posix/file_checks.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <cerrno>
#include <utility>

#include "util/failure_text.h"

namespace skyrelay::platform::posix {

FileKind KindAt(const std::string& path, int* error) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return FileKind::kAbsent;
    if (error) *error = errno;
    return FileKind::kUnknown;
  }
  switch (st.st_mode & S_IFMT) {
    case S_IFREG: return FileKind::kRegular;
    case S_IFDIR: return FileKind::kDirectory;
    case S_IFLNK: return FileKind::kSymlink;
    case S_IFIFO: return FileKind::kFifo;
    case S_IFSOCK: return FileKind::kSocket;
    case S_IFCHR: return FileKind::kCharDevice;
    case S_IFBLK: return FileKind::kBlockDevice;
    default: return FileKind::kUnknown;
  }
}

std::string_view KindName(FileKind kind) {
  switch (kind) {
    case FileKind::kAbsent: return "nothing";
    case FileKind::kRegular: return "a regular file";
    case FileKind::kDirectory: return "a directory";
    case FileKind::kSymlink: return "a symbolic link";
    case FileKind::kFifo: return "a FIFO";
    case FileKind::kSocket: return "a socket";
    case FileKind::kCharDevice: return "a character device";
    case FileKind::kBlockDevice: return "a block device";
    case FileKind::kUnknown: break;
  }
  return "a file of another kind";
}

bool Replaceable(FileKind kind) { return kind == FileKind::kAbsent || kind == FileKind::kRegular; }

std::string KindRefusal(FileKind kind, std::string_view option) {
  std::string text = "is ";
  text += KindName(kind);
  if (kind == FileKind::kSymlink) {
    // Renamed over, the link itself would go and its target stay as it was; appended to, the
    // target would take the records. Neither is what the option names.
    return text + ", which is not followed: name the file itself with " + std::string(option);
  }
  return text + ", not a regular file: name a regular file, or a new one, with " +
         std::string(option);
}

namespace {

// The directory (resolved) and last name of `path`; nothing when the directory does not
// resolve or the path ends in a slash.
std::optional<std::pair<std::string, std::string>> Place(const std::string& path) {
  size_t slash = path.rfind('/');
  std::string directory = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.empty()) return std::nullopt;
  char* resolved = realpath(directory.c_str(), nullptr);
  if (!resolved) return std::nullopt;
  std::pair<std::string, std::string> place(resolved, name);
  free(resolved);
  return place;
}

}  // namespace

bool SameFile(const std::string& a, const std::string& b) {
  if (a == b) return true;
  struct stat sa {}, sb {};
  if (stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0) {
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  }
  // One of them is not there yet: it would be made under its name in its directory.
  std::optional<std::pair<std::string, std::string>> placeA = Place(a);
  std::optional<std::pair<std::string, std::string>> placeB = Place(b);
  return placeA && placeB && *placeA == *placeB;
}

std::optional<Failure> OneFileForEventsAndMetrics(const std::string& events,
                                                  const std::string& metrics) {
  if (events.empty() || metrics.empty() || !SameFile(events, metrics)) return std::nullopt;
  return Failure{text::kEventsAndMetricsOneFile,
                 "--events " + events + " and --metrics " + metrics +
                     ": every metrics update would replace the event log; name two different "
                     "files"};
}

}  // namespace skyrelay::platform::posix
