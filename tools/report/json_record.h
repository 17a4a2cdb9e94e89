// The event log's lines as JSON, read two ways by the same rules: whole, as a tree of values
// (Parser::Document), or by pulling an object's top-level members with their plain values
// and passing over what is nested (Parser::Members), which builds nothing for a record's
// strings. A text one way reads is read the other way alike, with the same values.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace skyrelay::report::json_record {

// A JSON value, as far as a record needs one.
struct Value {
  enum class Type { kNull, kBool, kNumber, kString, kArray, kObject };
  Type type = Type::kNull;
  bool boolean = false;
  double number = 0;
  std::string text;  // kString: one byte per character U+0000-U+00FF, UTF-8 above
  std::vector<Value> items;       // kArray; kObject: the members' values
  std::vector<std::string> keys;  // kObject: the members' names, in the order of `items`

  const Value* Get(std::string_view name) const {
    if (type != Type::kObject) return nullptr;
    for (size_t i = 0; i < keys.size(); ++i) {
      if (keys[i] == name) return &items[i];
    }
    return nullptr;
  }
  // The text of a string member, valid while this value lives; "" when there is none.
  std::string_view String(std::string_view name) const {
    const Value* v = Get(name);
    return v && v->type == Type::kString ? std::string_view(v->text) : std::string_view();
  }
  std::optional<double> Number(std::string_view name) const {
    const Value* v = Get(name);
    if (!v || v->type != Type::kNumber) return std::nullopt;
    return v->number;
  }
  // The number of items of an array member; nothing when there is no such array.
  std::optional<size_t> Items(std::string_view name) const {
    const Value* v = Get(name);
    if (!v || v->type != Type::kArray) return std::nullopt;
    return v->items.size();
  }
};

// A record's top-level members as the key-pulling reader finds them: a string's text as a
// span of the line (or decoded, when it holds escapes), a number's value, an array's count
// of items. Answers as Value does for a record read whole: the first member of a name.
class FlatRecord {
 public:
  struct Member {
    size_t keyAt = 0, keySize = 0;
    bool keyEscaped = false;
    std::string key;  // decoded, when keyEscaped
    Value::Type type = Value::Type::kNull;
    size_t textAt = 0, textSize = 0;
    bool textEscaped = false;
    std::string text;  // decoded, when textEscaped
    double number = 0;
    size_t items = 0;  // kArray
    uint64_t tag = 0;  // Tag(key)
  };

  // The first eight bytes of a name (zero-filled): with its size, a name of up to eight
  // bytes is told by it alone.
  static uint64_t Tag(std::string_view name) {
    uint64_t tag = 0;
    if (!name.empty()) std::memcpy(&tag, name.data(), std::min<size_t>(name.size(), 8));
    return tag;
  }
  // Sets the tag of `m` once its key is read.
  void Tagged(Member& m) const {
    m.tag = Tag(m.keyEscaped ? std::string_view(m.key) : line_.substr(m.keyAt, m.keySize));
  }

  void Clear(std::string_view line) {
    line_ = line;
    used_ = 0;
  }
  Member& Add() {
    if (used_ == members_.size()) members_.emplace_back();
    return members_[used_++];
  }

  std::string_view String(std::string_view name) const {
    const Member* m = Get(name);
    if (!m || m->type != Value::Type::kString) return {};
    return m->textEscaped ? std::string_view(m->text) : line_.substr(m->textAt, m->textSize);
  }
  std::optional<double> Number(std::string_view name) const {
    const Member* m = Get(name);
    if (!m || m->type != Value::Type::kNumber) return std::nullopt;
    return m->number;
  }
  // The number of items of an array member; nothing when there is no such array.
  std::optional<size_t> Items(std::string_view name) const {
    const Member* m = Get(name);
    if (!m || m->type != Value::Type::kArray) return std::nullopt;
    return m->items;
  }

 private:
  const Member* Get(std::string_view name) const {
    const uint64_t tag = Tag(name);
    for (size_t i = 0; i < used_; ++i) {
      const Member& m = members_[i];
      if (m.tag != tag) continue;
      std::string_view key =
          m.keyEscaped ? std::string_view(m.key) : line_.substr(m.keyAt, m.keySize);
      if (key.size() == name.size() && (name.size() <= 8 || key == name)) return &m;
    }
    return nullptr;
  }

  std::string_view line_;
  std::vector<Member> members_;  // the first `used_` are this record's
  size_t used_ = 0;
};

// A strict reader of one JSON text; a depth bound keeps hostile nesting from the stack.
class Parser {
 public:
  explicit Parser(std::string_view text) : s_(text) {}

  std::optional<Value> Document() {
    Value v;
    if (!Parse(v, 0)) return std::nullopt;
    Blanks();
    if (at_ != s_.size()) return std::nullopt;
    return v;
  }

  // The same text read by the same rules without building the tree: an object's members
  // with their plain values (strings, numbers; arrays with their count of items) pulled into
  // `out`, nested values checked and passed over. False where Document fails or the text is
  // no object.
  bool Members(FlatRecord& out) {
    out.Clear(s_);
    Blanks();
    if (at_ >= s_.size() || s_[at_] != '{') {
      // Not an object: what Document makes of it does not matter, it is no record.
      return false;
    }
    ++at_;
    if (Take('}')) return End();
    do {
      Blanks();
      FlatRecord::Member& m = out.Add();
      if (!StringSpan(m.keyAt, m.keySize, m.keyEscaped, m.key) || !Take(':')) return false;
      out.Tagged(m);
      if (!PullValue(m)) return false;
    } while (Take(','));
    if (!Take('}')) return false;
    return End();
  }

 private:
  bool End() {
    Blanks();
    return at_ == s_.size();
  }

  // The end of the run of plain bytes from `at`: eight bytes are tested at a time for a
  // quote, a backslash or a control character.
  size_t PlainRun(size_t at) const {
    constexpr uint64_t kOnes = 0x0101010101010101u, kHigh = 0x8080808080808080u;
    for (; at + 8 <= s_.size(); at += 8) {
      uint64_t w;
      std::memcpy(&w, s_.data() + at, 8);
      uint64_t quote = w ^ ('"' * kOnes), backslash = w ^ ('\\' * kOnes);
      uint64_t found = ((w - 0x20 * kOnes) & ~w) | ((quote - kOnes) & ~quote) |
                       ((backslash - kOnes) & ~backslash);
      if (found & kHigh) break;
    }
    while (at < s_.size() && kPlain[static_cast<uint8_t>(s_[at])]) ++at;
    return at;
  }

  // A string as a span of the text when it holds no escape, else decoded into `decoded`.
  bool StringSpan(size_t& at, size_t& size, bool& escaped, std::string& decoded) {
    if (at_ >= s_.size() || s_[at_] != '"') return false;
    size_t run = PlainRun(at_ + 1);
    if (run < s_.size() && s_[run] == '"') {
      at = at_ + 1;
      size = run - at_ - 1;
      escaped = false;
      at_ = run + 1;
      return true;
    }
    escaped = true;
    decoded.clear();
    return StringText(decoded);
  }

  // A member's value at depth 1, as Parse reads it there.
  bool PullValue(FlatRecord::Member& m) {
    Blanks();
    if (at_ >= s_.size()) return false;
    char c = s_[at_];
    if (c == '"') {
      m.type = Value::Type::kString;
      return StringSpan(m.textAt, m.textSize, m.textEscaped, m.text);
    }
    if (c == '[') {
      m.type = Value::Type::kArray;
      ++at_;
      m.items = 0;
      if (Take(']')) return true;
      do {
        ++m.items;
        if (!Skip(2)) return false;
      } while (Take(','));
      return Take(']');
    }
    if (c == '{') {
      m.type = Value::Type::kObject;
      return Skip(1);
    }
    Value v;
    if (!Parse(v, 1)) return false;
    m.type = v.type;
    m.number = v.number;
    return true;
  }

  // Passes over a value as Parse reads it at `depth`, building nothing.
  bool Skip(int depth) {
    if (depth > kMaxDepth) return false;
    Blanks();
    if (at_ >= s_.size()) return false;
    char c = s_[at_];
    if (c == '{') {
      ++at_;
      if (Take('}')) return true;
      do {
        Blanks();
        size_t at, size;
        bool escaped;
        if (!StringSpan(at, size, escaped, scratch_) || !Take(':')) return false;
        if (!Skip(depth + 1)) return false;
      } while (Take(','));
      return Take('}');
    }
    if (c == '[') {
      ++at_;
      if (Take(']')) return true;
      do {
        if (!Skip(depth + 1)) return false;
      } while (Take(','));
      return Take(']');
    }
    if (c == '"') {
      size_t at, size;
      bool escaped;
      return StringSpan(at, size, escaped, scratch_);
    }
    Value v;
    return Parse(v, depth);
  }

  static constexpr int kMaxDepth = 16;

  // The bytes a string holds as they are: not '"', not '\\', not a control character.
  static constexpr std::array<bool, 256> kPlain = [] {
    std::array<bool, 256> plain{};
    for (int b = 0x20; b < 256; ++b) plain[b] = b != '"' && b != '\\';
    return plain;
  }();

  void Blanks() {
    while (at_ < s_.size() &&
           (s_[at_] == ' ' || s_[at_] == '\t' || s_[at_] == '\r' || s_[at_] == '\n')) {
      ++at_;
    }
  }
  bool Take(char c) {
    Blanks();
    if (at_ < s_.size() && s_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }
  bool Word(std::string_view word) {
    if (s_.substr(at_, word.size()) != word) return false;
    at_ += word.size();
    return true;
  }

  bool Parse(Value& v, int depth) {
    if (depth > kMaxDepth) return false;
    Blanks();
    if (at_ >= s_.size()) return false;
    char c = s_[at_];
    if (c == '{') {
      ++at_;
      v.type = Value::Type::kObject;
      if (Take('}')) return true;
      if (depth == 0) {
        // Room for a record's members at once.
        v.keys.reserve(16);
        v.items.reserve(16);
      }
      do {
        Blanks();
        std::string key;
        if (!StringText(key) || !Take(':')) return false;
        v.keys.push_back(std::move(key));
        v.items.emplace_back();
        if (!Parse(v.items.back(), depth + 1)) return false;
      } while (Take(','));
      return Take('}');
    }
    if (c == '[') {
      ++at_;
      v.type = Value::Type::kArray;
      if (Take(']')) return true;
      do {
        v.items.emplace_back();
        if (!Parse(v.items.back(), depth + 1)) return false;
      } while (Take(','));
      return Take(']');
    }
    if (c == '"') {
      v.type = Value::Type::kString;
      return StringText(v.text);
    }
    if (Word("true") || Word("false")) {
      v.type = Value::Type::kBool;
      v.boolean = s_[at_ - 1] == 'e' && s_[at_ - 2] == 'u';
      return true;
    }
    if (Word("null")) return true;
    return NumberText(v);
  }

  bool NumberText(Value& v) {
    size_t start = at_;
    if (at_ < s_.size() && s_[at_] == '-') ++at_;
    size_t digits = at_;
    while (at_ < s_.size() && ((s_[at_] >= '0' && s_[at_] <= '9') || s_[at_] == '.' ||
                               s_[at_] == 'e' || s_[at_] == 'E' || s_[at_] == '+' ||
                               s_[at_] == '-')) {
      ++at_;
    }
    if (at_ == digits || at_ - start > 40) return false;
    if (start == digits && at_ - start <= 15) {
      // Digits alone, as every count and sub-port is written: the value is exact as an
      // integer, and it is what strtod reads from them.
      uint64_t n = 0;
      size_t i = start;
      while (i < at_ && s_[i] >= '0' && s_[i] <= '9') n = n * 10 + static_cast<uint64_t>(s_[i++] - '0');
      if (i == at_) {
        v.number = static_cast<double>(n);
        v.type = Value::Type::kNumber;
        return true;
      }
    }
    std::string text(s_.substr(start, at_ - start));
    char* end = nullptr;
    v.number = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size()) return false;
    v.type = Value::Type::kNumber;
    return true;
  }

  static int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  // A string; \u00hh gives the byte hh, as the record format writes any byte that is not
  // printable ASCII. Other code points are kept in UTF-8.
  bool StringText(std::string& out) {
    if (at_ >= s_.size() || s_[at_] != '"') return false;
    ++at_;
    while (at_ < s_.size()) {
      // A run of plain characters is taken whole.
      size_t run = PlainRun(at_);
      if (run > at_) {
        out.append(s_, at_, run - at_);
        at_ = run;
        continue;
      }
      char c = s_[at_++];
      if (c == '"') return true;
      if (static_cast<uint8_t>(c) < 0x20) return false;
      if (c != '\\') {
        out.push_back(c);
        continue;
      }
      if (at_ >= s_.size()) return false;
      char e = s_[at_++];
      switch (e) {
        case '"': case '\\': case '/': out.push_back(e); break;
        case 'b': out.push_back('\b'); break;
        case 'f': out.push_back('\f'); break;
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case 'u': {
          if (at_ + 4 > s_.size()) return false;
          char32_t cp = 0;
          for (int i = 0; i < 4; ++i) {
            int d = HexDigit(s_[at_++]);
            if (d < 0) return false;
            cp = cp * 16 + static_cast<char32_t>(d);
          }
          if (cp <= 0xFF) {
            out.push_back(static_cast<char>(cp));
          } else {
            // Not a byte: no record of the station holds one. Kept as UTF-8 (a lone
            // surrogate as U+FFFD).
            if (cp >= 0xD800 && cp <= 0xDFFF) cp = 0xFFFD;
            if (cp < 0x800) {
              out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            } else {
              out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
              out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            }
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
          }
          break;
        }
        default:
          return false;
      }
    }
    return false;
  }

  std::string_view s_;
  size_t at_ = 0;
  std::string scratch_;
};

}  // namespace skyrelay::report::json_record
