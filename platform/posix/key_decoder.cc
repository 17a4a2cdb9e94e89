// Compiled for size: this code runs at start-up or now and then, off the path a heard frame takes.
#include "platform/posix/key_decoder.h"

namespace skyrelay::platform::posix {

namespace {

// The longest escape sequence taken; anything longer is not a key and is dropped.
constexpr size_t kMaxSequence = 16;

std::string Extended(char scan) { return std::string(1, '\0') + scan; }

// The key of "ESC O x" (application keypad mode).
std::string Ss3Key(char c) {
  switch (c) {
    case 'P': return Extended(0x3B);
    case 'Q': return Extended(0x3C);
    case 'R': return Extended(0x3D);
    case 'S': return Extended(0x3E);
    case 'A': return Extended(0x48);
    case 'B': return Extended(0x50);
    case 'C': return Extended(0x4D);
    case 'D': return Extended(0x4B);
    case 'H': return Extended(0x47);
    case 'F': return Extended(0x4F);
    case 'M': return "\r";
    default: return {};
  }
}

// The key of a CSI sequence "ESC [ params final"; empty when it is not one we know.
std::string CsiKey(std::string_view params, char final) {
  // Modifiers ("1;5A" for Ctrl-Up) are ignored: the first parameter alone names the key.
  int first = 0;
  for (char c : params) {
    if (c < '0' || c > '9') break;
    first = first * 10 + (c - '0');
    if (first > 1000) return {};
  }
  // Arrows, Home, End and F1-F4 end in the same letters as their "ESC O" forms.
  if (final != '~') return final == 'M' ? std::string() : Ss3Key(final);
  switch (first) {
    case 1: case 7: return Extended(0x47);
    case 2: return Extended(0x52);
    case 3: return Extended(0x53);
    case 4: case 8: return Extended(0x4F);
    case 5: return Extended(0x49);
    case 6: return Extended(0x51);
    case 11: case 12: case 13: case 14: case 15: return Extended(static_cast<char>(0x3B + first - 11));
    case 17: case 18: case 19: case 20: case 21: return Extended(static_cast<char>(0x40 + first - 17));
    case 23: return Extended(static_cast<char>(0x85));
    case 24: return Extended(static_cast<char>(0x86));
    default: return {};
  }
}


}  // namespace

void KeyDecoder::Feed(std::string_view bytes) {
  if (next_ > 0 && next_ == buffer_.size()) {
    buffer_.clear();
    next_ = 0;
  } else if (next_ > 4096) {
    buffer_.erase(0, next_);
    next_ = 0;
  }
  buffer_.append(bytes);
}

KeyDecoder::Step KeyDecoder::ParseEscape(size_t at, bool flush) const {
  std::string_view rest(buffer_.data() + at, buffer_.size() - at);  // begins with ESC
  if (rest.size() == 1) {
    return flush ? Step{Kind::kKey, 1, "\x1B"} : Step{Kind::kIncomplete, 0, {}};
  }
  if (rest[1] == 'O') {
    if (rest.size() < 3) return flush ? Step{Kind::kSkip, 2, {}} : Step{Kind::kIncomplete, 0, {}};
    std::string key = Ss3Key(rest[2]);
    return {key.empty() ? Kind::kSkip : Kind::kKey, 3, key};
  }
  if (rest[1] != '[') return {Kind::kKey, 1, "\x1B"};  // Escape, then the next byte as typed
  if (rest.size() >= 3 && rest[2] == '[') {
    // The Linux console's F1-F5: ESC [ [ A .. E.
    if (rest.size() < 4) return flush ? Step{Kind::kSkip, 3, {}} : Step{Kind::kIncomplete, 0, {}};
    char c = rest[3];
    if (c >= 'A' && c <= 'E') return {Kind::kKey, 4, Extended(static_cast<char>(0x3B + c - 'A'))};
    return {Kind::kSkip, 4, {}};
  }
  // CSI: parameter bytes 0x30-0x3F, intermediate bytes 0x20-0x2F, one final byte 0x40-0x7E.
  size_t i = 2;
  while (i < rest.size() && i < kMaxSequence && static_cast<unsigned char>(rest[i]) >= 0x20 &&
         static_cast<unsigned char>(rest[i]) <= 0x3F) {
    ++i;
  }
  if (i >= kMaxSequence) return {Kind::kSkip, i, {}, true};  // the rest is skipped too
  if (i == rest.size()) return flush ? Step{Kind::kSkip, i, {}} : Step{Kind::kIncomplete, 0, {}};
  unsigned char final = static_cast<unsigned char>(rest[i]);
  if (final < 0x40 || final > 0x7E) return {Kind::kSkip, i, {}};  // broken: drop up to here
  std::string key = CsiKey(rest.substr(2, i - 2), static_cast<char>(final));
  return {key.empty() ? Kind::kSkip : Kind::kKey, i + 1, key};
}

KeyDecoder::Step KeyDecoder::Parse(size_t at, bool afterCr, bool flush) const {
  unsigned char b = static_cast<unsigned char>(buffer_[at]);
  if (b == '\r') return {Kind::kKey, 1, "\r"};
  if (b == '\n') return afterCr ? Step{Kind::kSkip, 1, {}} : Step{Kind::kKey, 1, "\r"};
  if (source_ == Source::kPipe) {
    if (b != 0) return {Kind::kKey, 1, std::string(1, static_cast<char>(b))};
    // NUL and its scan code are one key.
    if (at + 1 < buffer_.size()) return {Kind::kKey, 2, buffer_.substr(at, 2)};
    return flush ? Step{Kind::kSkip, 1, {}} : Step{Kind::kIncomplete, 0, {}};
  }
  if (b == 0x1B) return ParseEscape(at, flush);
  if (b == 0x7F || b == 0x08) return {Kind::kKey, 1, "\x08"};
  if (b == 0) return {Kind::kSkip, 1, {}};  // Ctrl-@ from a terminal is no PC key
  return {Kind::kKey, 1, std::string(1, static_cast<char>(b))};
}

size_t KeyDecoder::SkipOverlong(size_t at, bool& skipping) const {
  while (skipping && at < buffer_.size()) {
    unsigned char b = static_cast<unsigned char>(buffer_[at]);
    if (b >= 0x20 && b <= 0x3F) {
      ++at;
      continue;
    }
    skipping = false;
    if (b >= 0x40 && b <= 0x7E) ++at;  // its final byte goes with it
  }
  return at;
}

std::string KeyDecoder::Next(bool flush) {
  while (next_ < buffer_.size()) {
    next_ = SkipOverlong(next_, skippingSequence_);
    if (next_ == buffer_.size()) break;
    Step step = Parse(next_, afterCr_, flush);
    if (step.kind == Kind::kIncomplete) return {};
    afterCr_ = step.kind == Kind::kKey && step.key == "\r" && buffer_[next_] == '\r';
    skippingSequence_ = step.overlong;
    next_ += step.used;
    if (step.kind == Kind::kKey) return step.key;
  }
  return {};
}

bool KeyDecoder::HasKey() const {
  size_t at = next_;
  bool afterCr = afterCr_;
  bool skipping = skippingSequence_;
  while (at < buffer_.size()) {
    at = SkipOverlong(at, skipping);
    if (at == buffer_.size()) break;
    Step step = Parse(at, afterCr, false);
    if (step.kind == Kind::kIncomplete) return false;
    if (step.kind == Kind::kKey) return true;
    afterCr = false;
    skipping = step.overlong;
    at += step.used;
  }
  return false;
}

}  // namespace skyrelay::platform::posix
