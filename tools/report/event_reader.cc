// The event log read back: each line one JSON object in the station's record format
// (app/event_json.h), its byte strings taken back byte for byte. A line that is no such
// object is counted and skipped; nothing in a line is read past, nested without bound or
// kept beyond the record.
#include <array>
#include <cstdlib>
#include <memory>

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

 private:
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
      size_t run = at_;
      while (run < s_.size() && kPlain[static_cast<uint8_t>(s_[run])]) ++run;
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

// Lower-case or upper-case hex to bytes; nothing when it is not hex.
std::optional<std::string> FromHex(std::string_view hex) {
  auto digit = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  if (hex.size() % 2) return std::nullopt;
  std::string out;
  out.reserve(hex.size() / 2);
  for (size_t i = 0; i < hex.size(); i += 2) {
    int a = digit(hex[i]), b = digit(hex[i + 1]);
    if (a < 0 || b < 0) return std::nullopt;
    out.push_back(static_cast<char>(a * 16 + b));
  }
  return out;
}

int PortIndex(std::string_view letter) { return letter == "B" ? 1 : 0; }

uint64_t Count(const Value& record) {
  std::optional<double> n = record.Number("count");
  return n && *n > 0 && *n < 1.8e19 ? static_cast<uint64_t>(*n) : 0;
}

}  // namespace

void EventReader::AddLine(std::string_view line) {
  std::optional<Value> parsed = Parser(line).Document();
  if (!parsed || parsed->type != Value::Type::kObject) {
    ++r_.unknownLines;
    return;
  }
  const Value& record = *parsed;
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
    FrameSeen f;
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
    if (const Value* copies = record.Get("copies"); copies && copies->type == Value::Type::kArray) {
      f.copies = copies->items.size();
    }
    if (std::optional<std::string> raw = FromHex(record.String("raw"))) {
      DescribeFrame(*raw, f);
    }
    if (f.source.empty()) f.source = f.text.substr(0, f.text.find('>'));
    r_.duplicatesKnown = true;
    if (kind == app::kKindHoldEnded) {
      tally_.HoldEnded(f);
    } else {
      tally_.Frame(std::move(f));
    }
  } else if (kind == app::kKindStart) {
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

}  // namespace skyrelay::report
