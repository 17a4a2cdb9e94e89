// A hand-written fake of a file replaced whole: every write recorded, and a failure to
// return instead while one is set. The test keeps the state; the sink owns the fake.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/replaced_file.h"

namespace skyrelay::testing {

struct ReplacedFileState {
  std::vector<std::string> writes;            // the contents of each write that worked
  std::optional<platform::Failure> failure;   // while set, every write fails with it
  int failed = 0;                             // writes that failed
  const std::string& contents() const {
    static const std::string kNone;
    return writes.empty() ? kNone : writes.back();
  }
};

class FakeReplacedFile : public platform::ReplacedFile {
 public:
  explicit FakeReplacedFile(ReplacedFileState& state) : state_(state) {}
  std::optional<platform::Failure> Replace(std::string_view contents) override {
    if (state_.failure) {
      ++state_.failed;
      return state_.failure;
    }
    state_.writes.emplace_back(contents);
    return std::nullopt;
  }

 private:
  ReplacedFileState& state_;
};

}  // namespace skyrelay::testing
