// SKYRELAY.INI from the current directory. DOS names are case-blind, so when the exact name
// is absent the one directory entry that matches it case-insensitively is read instead.
#pragma once

#include <cstddef>
#include <string>

#include "platform/config_source.h"

namespace skyrelay::platform::posix {

// The largest file read; more is refused rather than held in memory.
inline constexpr size_t kMaxConfigurationBytes = 16 * 1024 * 1024;

class PosixConfigSource : public ConfigSource {
 public:
  // `directory` is where SKYRELAY.INI is looked for; "." in the program. A companion given
  // another file names it in `fileName` (looked for the same way).
  explicit PosixConfigSource(std::string directory = ".", std::string fileName = "SKYRELAY.INI")
      : directory_(std::move(directory)), fileName_(std::move(fileName)) {}
  // The whole file. None: "File not found" (also when several names match only case-blind,
  // detail naming them). A FIFO, device or socket: "Bad file name" at once, nothing read.
  // Other failures: the OS message, detail the file.
  FileResult ReadConfiguration() override;

  const std::string& directory() const { return directory_; }
  const std::string& fileName() const { return fileName_; }

 private:
  std::string directory_;
  std::string fileName_;
};

// The configuration a companion was pointed at: a directory (its SKYRELAY.INI, as the station
// started there reads it) or a file (read as it is named, in its directory).
PosixConfigSource ConfigSourceFor(const std::string& pathOrDirectory);

}  // namespace skyrelay::platform::posix
