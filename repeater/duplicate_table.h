// The table of recently sent frames: at most 60 keys with their remaining hold times, in
// order of insertion. Filled by SendUnlessDuplicate, aged once per tick.
#pragma once

#include <vector>

#include "util/bytes.h"

namespace skyrelay::repeater {

constexpr int kDuplicateCapacity = 60;

struct DuplicateEntry {
  Bytes key;
  float holdTime = 0;
};

struct DuplicateTable {
  std::vector<DuplicateEntry> entries;  // entry i (1-based) is entries[i - 1]
};

}  // namespace skyrelay::repeater
