// Byte strings and 1-based positions. Frames, fields and texts are std::string holding any
// byte (NUL included); positions in frames are counted from 1 as the station defines them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace skyrelay {

using Bytes = std::string;

// Byte at 1-based position `pos`, as an unsigned value. The caller has checked Has().
inline uint8_t At(std::string_view s, int pos) { return static_cast<uint8_t>(s[pos - 1]); }

// True when 1-based position `pos` lies inside `s`.
inline bool Has(std::string_view s, int pos) {
  return pos >= 1 && static_cast<size_t>(pos) <= s.size();
}

// Bytes `from` to `to` inclusive (1-based), clipped to the string; empty when none remain.
inline Bytes Slice(std::string_view s, int from, int to) {
  if (from < 1) from = 1;
  if (to > static_cast<int>(s.size())) to = static_cast<int>(s.size());
  if (to < from) return Bytes();
  return Bytes(s.substr(from - 1, to - from + 1));
}

// The same as a view into `s`, no copy.
inline std::string_view SliceView(std::string_view s, int from, int to) {
  if (from < 1) from = 1;
  if (to > static_cast<int>(s.size())) to = static_cast<int>(s.size());
  if (to < from) return {};
  return s.substr(static_cast<size_t>(from - 1), static_cast<size_t>(to - from + 1));
}

// Bytes from 1-based position `from` to the end; empty when `from` is past the end.
inline Bytes From(std::string_view s, int from) {
  return Slice(s, from, static_cast<int>(s.size()));
}

// The line end of configuration lines, TNC lines and port lines.
constexpr char kCr = '\x0D';

// The letters a to z upper-cased; every other byte is unchanged.
inline char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 0x20) : c; }
inline Bytes UpperAscii(std::string_view s) {
  Bytes out(s);
  for (char& c : out) c = UpperAscii(c);
  return out;
}

}  // namespace skyrelay
