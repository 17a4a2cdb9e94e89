// A log file read as `tail -F` reads it: from its start, then whatever is appended, and on
// after the log is rotated. Renamed away (a new file now has the name): the rest of the old
// file is read, then the new one from its start. Truncated in place (copytruncate): read
// again from the start. Removed: the old file's end stays, and the name is tried again on
// every read until a file has it.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>

namespace skyrelay::platform::posix {

class FollowedFile {
 public:
  // The file at `path`, or null with `failure` set ("cannot open PATH: reason").
  static std::unique_ptr<FollowedFile> Open(const std::string& path, std::string& failure);

  FollowedFile(const FollowedFile&) = delete;
  FollowedFile& operator=(const FollowedFile&) = delete;
  ~FollowedFile();

  struct Chunk {
    std::string bytes;     // at most the asked size; empty when nothing new is there
    bool restart = false;  // `bytes` are the start of a new or truncated file: a line the
                           // old bytes left open has ended
  };
  // Never waits: what is there now.
  Chunk Read(size_t most);

 private:
  FollowedFile(std::string path, int fd);
  // Whether the file was rotated, and if so switches to its new start.
  bool Rotated();

  std::string path_;
  int fd_ = -1;
  dev_t device_ = 0;
  ino_t inode_ = 0;
  off_t offset_ = 0;
};

}  // namespace skyrelay::platform::posix
