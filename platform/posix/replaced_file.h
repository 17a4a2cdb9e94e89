// The metrics file on Linux: each write goes through ReplaceFile (a fresh mkstemp file in the
// target's directory, renamed over the target), so a planted link is never followed and the
// textfile collector never reads half a file. The file is 0644 whatever the umask, for the
// collector's user. Only a regular file at the path is ever replaced: opening refuses
// anything else, and each write looks again just before its rename. Opening also checks at
// start-up that the directory takes a new file, so a path that cannot work is refused before
// the station runs.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/replaced_file.h"

namespace skyrelay::platform::posix {

class PosixReplacedFile : public ReplacedFile {
 public:
  struct Opened {
    std::unique_ptr<PosixReplacedFile> file;
    // "Cannot write the metrics file", then the path, the reason and the fix.
    std::optional<Failure> failure;
  };
  // Checks that `path` is a regular file or absent (a link is not followed) and that its
  // directory takes a new file (one is made and removed again); the target itself is not
  // touched.
  static Opened Open(const std::string& path);

  std::optional<Failure> Replace(std::string_view contents) override;

 private:
  explicit PosixReplacedFile(std::string path) : path_(std::move(path)) {}

  std::string path_;
};

}  // namespace skyrelay::platform::posix
