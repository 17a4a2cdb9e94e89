// Turns the bytes read from standard input into the PC's keys: one byte, or NUL and a scan
// code. From a pipe or file the bytes stand as they are (00 44 is F10); from a terminal its
// escape sequences become the extended keys. In both, CR, LF and CR LF are each one Enter.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace skyrelay::platform::posix {

class KeyDecoder {
 public:
  enum class Source { kPipe, kTerminal };
  explicit KeyDecoder(Source source) : source_(source) {}

  // Appends bytes as read.
  void Feed(std::string_view bytes);
  // Takes the next complete key; empty when none is complete yet. With `flush` (end of input,
  // or the wait for the rest of an escape sequence ran out) an unfinished key is settled: a
  // lone ESC is the Escape key, an unfinished sequence or a NUL without its scan code is
  // dropped.
  std::string Next(bool flush = false);
  // True when a complete key is waiting (Next would not return empty).
  bool HasKey() const;
  // True when bytes are held, complete key or not.
  bool HasBytes() const { return next_ < buffer_.size(); }
  size_t heldBytes() const { return buffer_.size() - next_; }

 private:
  enum class Kind { kKey, kSkip, kIncomplete };
  struct Step {
    Kind kind;
    size_t used;
    std::string key;
    bool overlong = false;  // a sequence too long to be a key: skip the rest of it
  };
  // Past the parameter bytes (and final byte) of an overlong sequence being skipped.
  size_t SkipOverlong(size_t at, bool& skipping) const;
  Step Parse(size_t at, bool afterCr, bool flush) const;
  Step ParseEscape(size_t at, bool flush) const;

  Source source_;
  std::string buffer_;
  size_t next_ = 0;
  bool afterCr_ = false;  // the last key was a CR: an LF right after it belongs to it
  bool skippingSequence_ = false;
};

}  // namespace skyrelay::platform::posix
