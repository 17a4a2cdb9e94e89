// The event log's file on Linux: opened for appending (so writes after a copytruncate land at
// the new end), created 0644 whatever the umask (an existing file keeps its mode), never
// through a link at the path (at start-up and at every reopen), non-blocking (a FIFO with a
// stalled reader costs records, never a wait), and watched by inode so that a rename, a
// removal or a link put in its place is noticed.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>

#include "platform/append_file.h"

namespace skyrelay::platform::posix {

class PosixAppendFile : public AppendFile {
 public:
  ~PosixAppendFile() override;
  PosixAppendFile(const PosixAppendFile&) = delete;
  PosixAppendFile& operator=(const PosixAppendFile&) = delete;

  struct Opened {
    std::unique_ptr<PosixAppendFile> file;
    std::optional<Failure> failure;  // "Cannot open the event log", the path, reason and fix
  };
  static Opened Open(const std::string& path);

  WriteResult Write(std::string_view bytes) override;
  bool Moved() override;
  std::optional<Failure> Reopen() override;

 private:
  explicit PosixAppendFile(std::string path) : path_(std::move(path)) {}
  std::optional<Failure> OpenPath();
  void CloseFd();

  std::string path_;
  int fd_ = -1;
  dev_t device_ = 0;
  ino_t inode_ = 0;
};

}  // namespace skyrelay::platform::posix
