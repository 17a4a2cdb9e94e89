// The event log read back: each line one JSON object in the station's record format
// (app/event_json.h), its byte strings taken back byte for byte. A line that is no such
// object is counted and skipped; nothing in a line is read past, nested without bound or
// kept beyond the record.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <type_traits>

#include "app/event_json.h"
#include "ax25/frame_layout.h"
#include "tools/report/report.h"

namespace skyrelay::report {
namespace {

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

// "2024-05-01T12:00:00.123Z" (the fraction and zone as written, any offset applied) to
// seconds since 1970-01-01 UTC.
std::optional<Seconds> ParseRfc3339(std::string_view s) {
  auto digits = [&](size_t from, size_t count, int& out) {
    if (from + count > s.size()) return false;
    out = 0;
    for (size_t i = from; i < from + count; ++i) {
      if (s[i] < '0' || s[i] > '9') return false;
      out = out * 10 + (s[i] - '0');
    }
    return true;
  };
  int y, mo, d, h, mi, sec;
  if (!digits(0, 4, y) || s.size() < 20 || s[4] != '-' || !digits(5, 2, mo) || s[7] != '-' ||
      !digits(8, 2, d) || (s[10] != 'T' && s[10] != 't' && s[10] != ' ') || !digits(11, 2, h) ||
      s[13] != ':' || !digits(14, 2, mi) || s[16] != ':' || !digits(17, 2, sec)) {
    return std::nullopt;
  }
  if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || sec > 60) return std::nullopt;
  size_t at = 19;
  if (at < s.size() && s[at] == '.') {
    ++at;
    while (at < s.size() && s[at] >= '0' && s[at] <= '9') ++at;
  }
  int offset = 0;
  if (at < s.size() && (s[at] == 'Z' || s[at] == 'z')) {
    ++at;
  } else if (at < s.size() && (s[at] == '+' || s[at] == '-')) {
    int oh, om;
    if (!digits(at + 1, 2, oh) || at + 3 >= s.size() || s[at + 3] != ':' ||
        !digits(at + 4, 2, om)) {
      return std::nullopt;
    }
    offset = (oh * 60 + om) * 60 * (s[at] == '-' ? -1 : 1);
    at += 6;
  } else {
    return std::nullopt;
  }
  if (at != s.size()) return std::nullopt;
  int yy = y - (mo <= 2);
  const int era = (yy >= 0 ? yy : yy - 399) / 400;
  const int yoe = yy - era * 400;
  const int doy = (153 * (mo + (mo > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  const Seconds days = static_cast<Seconds>(era) * 146097 + doe - 719468;
  return days * 86400 + h * 3600 + mi * 60 + sec - offset;
}

// Lower-case or upper-case hex to bytes in `out`; false when it is not hex.
bool FromHex(std::string_view hex, std::string& out) {
  static constexpr std::array<int8_t, 256> kDigit = [] {
    std::array<int8_t, 256> digit{};
    for (int c = 0; c < 256; ++c) {
      digit[c] = c >= '0' && c <= '9'   ? static_cast<int8_t>(c - '0')
                 : c >= 'a' && c <= 'f' ? static_cast<int8_t>(c - 'a' + 10)
                 : c >= 'A' && c <= 'F' ? static_cast<int8_t>(c - 'A' + 10)
                                        : int8_t{-1};
    }
    return digit;
  }();
  out.clear();
  if (hex.size() % 2) return false;
  const size_t n = hex.size() / 2;
  out.resize(n);
  const auto* from = reinterpret_cast<const uint8_t*>(hex.data());
  char* to = out.data();
  int bad = 0;
  for (size_t i = 0; i < n; ++i) {
    const int a = kDigit[from[2 * i]], b = kDigit[from[2 * i + 1]];
    bad |= a | b;  // negative when either is no hex digit
    to[i] = static_cast<char>(a * 16 + b);
  }
  if (bad < 0) {
    out.clear();
    return false;
  }
  return true;
}

int PortIndex(std::string_view letter) { return letter == "B" ? 1 : 0; }

uint64_t Count(const Value& record) {
  std::optional<double> n = record.Number("count");
  return n && *n > 0 && *n < 1.8e19 ? static_cast<uint64_t>(*n) : 0;
}

// The records other than frames, read whole.
void TakeOther(Tally& tally_, Report& r_, const Value& record, std::string_view kind,
               bool timeKnown) {
  if (kind == app::kKindStart) {
    tally_.StartUp(timeKnown);
    StationInfo& s = r_.station;
    s.call = record.String("call");
    s.version = record.String("version");
    s.release = record.String("release");
    if (const Value* ports = record.Get("ports"); ports && ports->type == Value::Type::kArray) {
      for (const Value& port : ports->items) {
        LinkRow& row = r_.links[PortIndex(port.String("port"))];
        row.known = true;
        row.letter = PortIndex(port.String("port")) == 0 ? 'A' : 'B';
        std::string_view mode = port.String("mode");
        row.mode = mode == "kiss" ? "KISS" : mode == "tnc" ? "TNC" : "closed";
        row.com = static_cast<int>(port.Number("com").value_or(0));
        row.baud = static_cast<int>(port.Number("baud").value_or(0));
      }
    }
  } else if (kind == app::kKindIdentification) {
    Identification id;
    id.time = tally_.now();
    std::vector<int> subPorts;
    if (const Value* figures = record.Get("figures");
        figures && figures->type == Value::Type::kObject) {
      // Keyed by sub-port; the station writes them in order.
      for (size_t i = 0; i < figures->keys.size(); ++i) {
        const std::string& key = figures->keys[i];
        const Value& value = figures->items[i];
        char* end = nullptr;
        long p = std::strtol(key.c_str(), &end, 10);
        if (key.empty() || *end != '\0' || p < 0 || p >= ax25::kSubPorts ||
            value.type != Value::Type::kNumber) {
          continue;
        }
        subPorts.push_back(static_cast<int>(p));
        id.figures.push_back(value.number);
      }
    }
    tally_.Identify(std::move(id), std::move(subPorts), true);
  } else if (kind == app::kKindDropped) {
    LinkRow& row = r_.links[PortIndex(record.String("port"))];
    row.letter = PortIndex(record.String("port")) == 0 ? 'A' : 'B';
    row.framesDropped += Count(record);
  } else if (kind == app::kKindConsoleLost) {
    r_.consoleLinesLost += Count(record);
  } else if (kind == app::kKindEventsLost) {
    r_.eventsLost += Count(record);
  } else if (kind == app::kKindLink) {
    LinkRow& row = r_.links[PortIndex(record.String("port"))];
    row.up = record.String("state") == "back";
    if (!row.up) ++row.losses;
    row.detail = record.String("detail");
  } else if (kind == app::kKindStop) {
    std::string reason(record.String("reason"));
    std::string how = reason == "f10"      ? "EXITING SKYRELAY (F10)"
                      : reason == "end"    ? "EXITING SKYRELAY (END)"
                      : reason == "signal" ? "SKYRELAY terminating (signal)"
                      : reason == "failure" ? std::string(record.String("message"))
                                            : "stopped (" + reason + ")";
    tally_.AddStop(Stop{tally_.now(), timeKnown, how,
                        reason == "failure" ? std::string(record.String("detail")) : ""});
  } else if (kind != app::kKindOwn) {
    ++r_.unknownLines;  // a kind this reader does not know
  }
}

}  // namespace

struct EventReader::Scratch {
  FlatRecord flat;
  std::string raw;
};

EventReader::EventReader(Tally& tally)
    : tally_(tally), r_(tally.report()), scratch_(std::make_unique<Scratch>()) {}
EventReader::~EventReader() = default;

void EventReader::AddLine(std::string_view line) {
  // The records of frames, nearly every line, are read by pulling their members; the rest
  // whole. Both read by the same rules, so a line that is no record is none either way.
  FlatRecord& flat = scratch_->flat;
  if (!Parser(line).Members(flat)) {
    ++r_.unknownLines;
    return;
  }
  const std::string_view kind = flat.String("kind");
  if (kind == app::kKindHeard || kind == app::kKindHoldEnded) {
    Take(flat);
    return;
  }
  std::optional<Value> parsed = Parser(line).Document();
  if (!parsed || parsed->type != Value::Type::kObject) {
    ++r_.unknownLines;  // not reached: the members were read by the same rules
    return;
  }
  Take(*parsed);
}

template <typename Record>
void EventReader::Take(const Record& record) {
  std::optional<double> version = record.Number("v");
  if (!version) {
    ++r_.unknownLines;
    return;
  }
  if (*version != app::kEventFormatVersion) {
    ++r_.otherVersionRecords;  // a later station's format: skipped, as the format asks
    return;
  }
  std::optional<Seconds> time = ParseRfc3339(record.String("time"));
  if (time) {
    r_.datedLog = true;
    tally_.SetTime(*time);
  }
  const bool timeKnown = time.has_value();
  const std::string_view kind = record.String("kind");

  if (kind == app::kKindHeard || kind == app::kKindHoldEnded) {
    // Read in place, into the slot the tally keeps a frame heard in.
    FrameSeen& f = tally_.NextFrame();
    f = FrameSeen();
    f.time = time.value_or(0);
    f.timeKnown = timeKnown;
    f.port = PortIndex(record.String("port")) == 0 ? 'A' : 'B';
    std::optional<double> subPort = record.Number("subport");
    f.subPort = subPort && *subPort >= 0 && *subPort < ax25::kSubPorts
                    ? static_cast<int>(*subPort) : -1;
    f.text = record.String("text");
    std::optional<app::Verdict> verdict = app::VerdictOfWord(record.String("verdict"));
    std::optional<app::Reason> reason = app::ReasonOfWord(record.String("reason"));
    if (!verdict || !reason) {
      ++r_.unknownLines;
      return;
    }
    f.verdict = *verdict;
    f.reason = *reason;
    f.judged = true;
    std::optional<double> number = record.Number("number");
    f.number = number && *number >= 0 && *number <= 8 ? static_cast<int>(*number) : 0;
    f.entry = record.String("entry");
    if (std::optional<size_t> copies = record.Items("copies")) f.copies = *copies;
    if (FromHex(record.String("raw"), scratch_->raw)) DescribeFrame(scratch_->raw, f);
    if (f.source.empty()) f.source = f.text.substr(0, f.text.find('>'));
    r_.duplicatesKnown = true;
    if (kind == app::kKindHoldEnded) {
      tally_.HoldEnded(f);
    } else {
      tally_.FrameInPlace();
    }
    return;
  }
  if constexpr (std::is_same_v<Record, Value>) TakeOther(tally_, r_, record, kind, timeKnown);
}


}  // namespace skyrelay::report
