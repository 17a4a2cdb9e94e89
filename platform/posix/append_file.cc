// Compiled for size: this code runs at start-up or now and then, off the path a heard frame takes.
#include "platform/posix/append_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/posix/file_fix.h"

namespace skyrelay::platform::posix {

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
                   path_ + ": " + std::strerror(error) + ": " + FixForFile(error, "--events")};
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
