#include "platform/posix/append_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace skyrelay::platform::posix {

namespace {

// What the operator can do about a file that cannot be opened.
std::string FixFor(int error) {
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
      return "name another file with --events";
  }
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
  int fd = open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOCTTY,
                0644);
  if (fd < 0) {
    int error = errno;
    return Failure{"Cannot open the event log",
                   path_ + ": " + std::strerror(error) + ": " + FixFor(error)};
  }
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
  struct stat st {};
  if (stat(path_.c_str(), &st) != 0) return true;
  return st.st_dev != device_ || st.st_ino != inode_;
}

std::optional<Failure> PosixAppendFile::Reopen() { return OpenPath(); }

}  // namespace skyrelay::platform::posix
