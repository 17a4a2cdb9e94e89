// Compiled for size: this code runs at start-up or now and then, off the path a heard frame takes.
#include "platform/posix/followed_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace skyrelay::platform::posix {

std::unique_ptr<FollowedFile> FollowedFile::Open(const std::string& path, std::string& failure) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    failure = "cannot open " + path + ": " + std::strerror(errno);
    return nullptr;
  }
  return std::unique_ptr<FollowedFile>(new FollowedFile(path, fd));
}

FollowedFile::FollowedFile(std::string path, int fd) : path_(std::move(path)), fd_(fd) {
  struct stat st {};
  if (::fstat(fd_, &st) == 0) {
    device_ = st.st_dev;
    inode_ = st.st_ino;
  }
}

FollowedFile::~FollowedFile() {
  if (fd_ >= 0) ::close(fd_);
}

bool FollowedFile::Rotated() {
  struct stat open {};
  if (::fstat(fd_, &open) == 0 && open.st_size < offset_) {
    // Truncated in place: what is there now was written after the truncation.
    ::lseek(fd_, 0, SEEK_SET);
    offset_ = 0;
    return true;
  }
  struct stat named {};
  if (::stat(path_.c_str(), &named) != 0) return false;  // gone for now: try again later
  if (named.st_dev == device_ && named.st_ino == inode_) return false;
  int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  ::close(fd_);
  fd_ = fd;
  struct stat st {};
  if (::fstat(fd_, &st) == 0) {
    device_ = st.st_dev;
    inode_ = st.st_ino;
  }
  offset_ = 0;
  return true;
}

FollowedFile::Chunk FollowedFile::Read(size_t most) {
  Chunk chunk;
  for (int attempt = 0; attempt < 2; ++attempt) {
    chunk.bytes.resize(most);
    ssize_t n;
    do {
      n = ::read(fd_, chunk.bytes.data(), most);
    } while (n < 0 && errno == EINTR);
    if (n > 0) {
      chunk.bytes.resize(static_cast<size_t>(n));
      offset_ += n;
      return chunk;
    }
    chunk.bytes.clear();
    // The end of what the open file holds: only now is a rotation looked for, so the old
    // file is read to its end first.
    if (attempt == 0 && !Rotated()) break;
    chunk.restart = true;
  }
  return chunk;
}

}  // namespace skyrelay::platform::posix
