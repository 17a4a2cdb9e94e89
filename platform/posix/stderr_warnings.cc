// Compiled for size: this code runs at start-up or now and then, off the path a heard frame takes.
#include "platform/posix/stderr_warnings.h"

#include <cstdio>

#include "util/escape.h"

namespace skyrelay::platform::posix {

namespace {
void WriteLine(std::string_view line) {
  std::fprintf(stderr, "skyrelay: %s\n", util::Escaped(line).c_str());
  std::fflush(stderr);
}
}  // namespace

void StderrWarnings::Warn(std::string_view line) {
  if (held_) {
    // Start-up says these once, a handful at most.
    waiting_.emplace_back(line);
    return;
  }
  WriteLine(line);
}

void StderrWarnings::Release() {
  held_ = false;
  for (const std::string& line : waiting_) WriteLine(line);
  waiting_.clear();
}

}  // namespace skyrelay::platform::posix
