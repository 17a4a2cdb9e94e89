// The seam for a file the station rewrites whole on a schedule (the metrics file): every
// write replaces the file at once, so a reader sees the old contents or the new ones, never
// part of either.
#pragma once

#include <optional>
#include <string_view>

#include "platform/failure.h"

namespace skyrelay::platform {

class ReplacedFile {
 public:
  virtual ~ReplacedFile() = default;
  // Replaces the file with `contents`. A failure (the directory gone, read-only or full)
  // names the reason in its message and the path in its detail; the file is then left as it
  // was.
  virtual std::optional<Failure> Replace(std::string_view contents) = 0;
};

}  // namespace skyrelay::platform
