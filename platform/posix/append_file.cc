// Compiled for size: this code runs at start-up or now and then, off the path a heard frame takes.
#include "platform/posix/append_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/posix/file_checks.h"
#include "platform/posix/file_fix.h"
#include "util/failure_text.h"

namespace skyrelay::platform::posix {

namespace {

// A new log is readable by all whatever the umask (the service's is 0077): it holds what was
// heard on the air and the station's verdicts, nothing secret, and is read by the report and
// by whoever watches the station. An existing file keeps the mode it has.
constexpr mode_t kNewFileMode = 0644;

// The flags of every open: appending, never waiting for a FIFO's reader, never becoming the
// controlling terminal, and never following a link at the path (one planted there after a
// rotation would send the records into its target).
constexpr int kOpenFlags = O_WRONLY | O_APPEND | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW;

// Opens `path`, creating it when it is missing; `created` tells which.
int OpenOrCreate(const std::string& path, bool& created) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    int fd = open(path.c_str(), kOpenFlags | O_CREAT | O_EXCL, kNewFileMode);
    if (fd >= 0 || errno != EEXIST) {
      created = fd >= 0;
      return fd;
    }
    fd = open(path.c_str(), kOpenFlags);
    // Removed between the two opens (a rotation at that moment): create it after all.
    if (fd >= 0 || errno != ENOENT) {
      created = false;
      return fd;
    }
  }
  errno = ENOENT;
  return -1;
}

}  // namespace

PosixAppendFile::~PosixAppendFile() { CloseFd(); }

void PosixAppendFile::CloseFd() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

PosixAppendFile::Opened PosixAppendFile::Open(const std::string& path) {
  Opened opened;
  std::unique_ptr<PosixAppendFile> file(new PosixAppendFile(path));
  if ((opened.failure = file->OpenPath())) return opened;
  opened.file = std::move(file);
  return opened;
}

std::optional<Failure> PosixAppendFile::OpenPath() {
  CloseFd();
  bool created = false;
  int fd = OpenOrCreate(path_, created);
  if (fd < 0) {
    int error = errno;
    // O_NOFOLLOW's refusal of a link reads "Too many levels of symbolic links": say what is
    // there instead.
    if (error == ELOOP && KindAt(path_) == FileKind::kSymlink) {
      return Failure{text::kCannotOpenEventLog,
                     path_ + ": " + KindRefusal(FileKind::kSymlink, "--events")};
    }
    return Failure{text::kCannotOpenEventLog,
                   path_ + ": " + std::strerror(error) + ": " + FixForFile(error, "--events")};
  }
  if (created) fchmod(fd, kNewFileMode);  // the umask left out of it
  struct stat st {};
  fstat(fd, &st);
  fd_ = fd;
  device_ = st.st_dev;
  inode_ = st.st_ino;
  return std::nullopt;
}

WriteResult PosixAppendFile::Write(std::string_view bytes) {
  if (fd_ < 0) return {0, Failure{"not open", path_}};
  ssize_t n;
  do {
    n = write(fd_, bytes.data(), bytes.size());
  } while (n < 0 && errno == EINTR);
  if (n >= 0) return {static_cast<size_t>(n), std::nullopt};
  if (errno == EAGAIN || errno == EWOULDBLOCK) return {0, std::nullopt};  // a stalled reader
  return {0, Failure{std::strerror(errno), path_}};
}

bool PosixAppendFile::Moved() {
  if (fd_ < 0) return true;
  // lstat: a link put at the path is a change too, even one to the open file.
  struct stat st {};
  if (lstat(path_.c_str(), &st) != 0) return true;
  return st.st_dev != device_ || st.st_ino != inode_;
}

std::optional<Failure> PosixAppendFile::Reopen() { return OpenPath(); }

}  // namespace skyrelay::platform::posix
