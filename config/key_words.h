// The pieces the keys read beside the parameter table take their values apart with: the
// words of a value and a whole number in a range. Shared by every such reader, so that
// "HOPLIMIT 3" and "IGMAXHOPS 3" read a number the same way.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "util/bytes.h"

namespace skyrelay::config {

// The words of a value, split at blanks (and tabs), none empty.
inline std::vector<Bytes> Words(std::string_view value) {
  std::vector<Bytes> words;
  Bytes word;
  for (char c : value) {
    if (c == ' ' || c == '\t') {
      if (!word.empty()) words.push_back(std::move(word));
      word.clear();
    } else {
      word.push_back(c);
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

// A whole number of decimal digits alone, from `low` to `high` (at most six digits, so no
// value overflows on the way).
inline std::optional<int> Whole(std::string_view text, int low, int high) {
  if (text.empty() || text.size() > 6) return std::nullopt;
  int n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  if (n < low || n > high) return std::nullopt;
  return n;
}

}  // namespace skyrelay::config
