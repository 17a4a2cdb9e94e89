// The operator's bytes made safe for a terminal: text from SKYRELAY.INI or a frame written to
// stderr or a report shows every byte outside printable ASCII as \xNN, so none arrives raw.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace skyrelay::util {

// `text` with each byte below 0x20 or from 0x7F up written as \xNN (two upper-case hex
// digits); printable ASCII, the backslash included, as it is.
std::string Escaped(std::string_view text);

// The most bytes of one operator value that a message quotes.
inline constexpr size_t kExcerptBytes = 64;

// `text` when it is at most `limit` bytes; otherwise its first `limit` bytes, "...", and how
// many bytes were left out: "ABC... (299936 more bytes)". Messages quote values through this,
// so a file of hostile bytes cannot make a message of hundreds of kilobytes.
std::string Excerpt(std::string_view text, size_t limit = kExcerptBytes);

// Escaped(Excerpt(text, limit)).
std::string EscapedExcerpt(std::string_view text, size_t limit = kExcerptBytes);

}  // namespace skyrelay::util
