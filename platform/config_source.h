// The configuration-file seam: the whole of SKYRELAY.INI as bytes.
#pragma once

#include <optional>
#include <string>

#include "platform/failure.h"

namespace skyrelay::platform {

struct FileResult {
  std::optional<std::string> contents;  // absent on failure
  Failure failure;                      // "File not found", or the OS failure
};

class ConfigSource {
 public:
  virtual ~ConfigSource() = default;
  // Reads SKYRELAY.INI from the current directory (name matched case-blind when the exact
  // name is absent).
  virtual FileResult ReadConfiguration() = 0;
};

}  // namespace skyrelay::platform
