#include "app/event_json.h"

#include <charconv>
#include <initializer_list>
#include <cmath>
#include <utility>

#include "ax25/address.h"
#include "ax25/monitor.h"
#include "util/civil_date.h"

namespace skyrelay::app {

namespace {

constexpr char kHex[] = "0123456789abcdef";

// The pieces appended one after the other (GCC 12 at -O3 takes "literal" + std::string for
// an overlapping copy, a false -Wrestrict).
Bytes Cat(std::initializer_list<std::string_view> parts) {
  Bytes out;
  for (std::string_view part : parts) out.append(part);
  return out;
}

// `value` in decimal, without a string of its own.
void AppendInteger(Bytes& out, int64_t value) {
  char digits[24];
  std::to_chars_result r = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, r.ptr);
}

// One object on one line, built member by member in the order they are added: at the end of
// a buffer the caller owns (a queue of records), or in a string of its own that Done() hands
// back.
class Record {
 public:
  Record(UnixMillis at, std::string_view kind) : text_(own_) {
    own_.reserve(768);  // a heard frame's record of a typical APRS frame, in one allocation
    Begin(at, kind);
  }
  Record(Bytes& out, UnixMillis at, std::string_view kind) : text_(out) { Begin(at, kind); }
  Record(const Record&) = delete;
  Record& operator=(const Record&) = delete;

  Record& Raw(std::string_view name, std::string_view json) {
    Name(name);
    text_ += json;
    return *this;
  }
  // A word of the format (plain ASCII) in quotes.
  Record& Word(std::string_view name, std::string_view word) {
    Name(name);
    text_ += '"';
    text_ += word;
    text_ += '"';
    return *this;
  }
  Record& String(std::string_view name, std::string_view bytes) {
    Name(name);
    AppendJsonString(text_, bytes);
    return *this;
  }
  Record& Strings(std::string_view name, const std::vector<Bytes>& items) {
    Name(name);
    text_ += '[';
    for (size_t i = 0; i < items.size(); ++i) {
      if (i > 0) text_ += ',';
      AppendJsonString(text_, items[i]);
    }
    text_ += ']';
    return *this;
  }
  Record& Hex(std::string_view name, std::string_view bytes) {
    Name(name);
    const size_t at = text_.size();
    text_.resize(at + 2 * bytes.size() + 2);
    char* out = text_.data() + at;
    *out++ = '"';
    for (char c : bytes) {
      auto b = static_cast<uint8_t>(c);
      *out++ = kHex[b >> 4];
      *out++ = kHex[b & 0xF];
    }
    *out = '"';
    return *this;
  }
  Record& Time(std::string_view name, UnixMillis at) {
    Name(name);
    text_ += '"';
    AppendRfc3339(text_, at);
    text_ += '"';
    return *this;
  }
  Record& Number(std::string_view name, double value) { return Raw(name, JsonNumber(value)); }
  Record& Integer(std::string_view name, int64_t value) {
    Name(name);
    AppendInteger(text_, value);
    return *this;
  }
  Record& Bool(std::string_view name, bool value) { return Raw(name, value ? "true" : "false"); }
  // The copies among writes[from, made), KISS copies with their sub-port, text with null.
  Record& Copies(std::string_view name, const std::vector<link::PortWrite>& writes,
                 size_t from, size_t made) {
    Name(name);
    text_ += '[';
    for (size_t i = from; i < made && i < writes.size(); ++i) {
      if (i > from) text_ += ',';
      text_ += "{\"port\":\"";
      text_ += writes[i].letter;
      text_ += "\",\"subport\":";
      if (writes[i].kissCopy()) {
        AppendInteger(text_, writes[i].subPort);
      } else {
        text_ += "null";
      }
      text_ += '}';
    }
    text_ += ']';
    return *this;
  }
  void End() { text_ += "}\n"; }
  Bytes Done() {
    End();
    return std::move(own_);
  }

 private:
  void Begin(UnixMillis at, std::string_view kind) {
    text_ += "{\"v\":";
    AppendInteger(text_, kEventFormatVersion);
    text_ += ",\"time\":\"";
    AppendRfc3339(text_, at);
    text_ += "\",\"kind\":\"";
    text_ += kind;
    text_ += '"';
  }
  void Name(std::string_view name) {
    text_ += ",\"";
    text_ += name;
    text_ += "\":";
  }

  Bytes own_;
  Bytes& text_;
};

std::string_view PortLetter(const char& letter) { return std::string_view(&letter, 1); }

// `value` (0 or more, below 10^width) in exactly `width` digits.
void Digits(Bytes& out, int64_t value, int width) {
  char digits[4];
  for (int i = width - 1; i >= 0; --i) {
    digits[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  out.append(digits, static_cast<size_t>(width));
}

// Each word once, for the writer and the readers alike.
constexpr std::pair<link::LinkMode, std::string_view> kModeWords[] = {
    {link::LinkMode::kKiss, "kiss"},
    {link::LinkMode::kTnc, "tnc"},
    {link::LinkMode::kClosed, "closed"}};
constexpr std::pair<StopEvent::Reason, std::string_view> kStopWords[] = {
    {StopEvent::Reason::kF10, "f10"},
    {StopEvent::Reason::kEnd, "end"},
    {StopEvent::Reason::kSignal, "signal"},
    {StopEvent::Reason::kFailure, "failure"}};

constexpr std::pair<InternetEvent::State, std::string_view> kInternetStateWords[] = {
    {InternetEvent::State::kUp, "up"},
    {InternetEvent::State::kVerified, "verified"},
    {InternetEvent::State::kUnverified, "unverified"},
    {InternetEvent::State::kLost, "lost"}};

// The word of `value`; the last word of the table for a value it does not list.
template <typename Value, size_t n>
std::string_view WordOf(const std::pair<Value, std::string_view> (&words)[n], Value value) {
  for (const auto& [v, word] : words) {
    if (v == value) return word;
  }
  return words[n - 1].second;
}

template <typename Value, size_t n>
std::optional<Value> ValueOf(const std::pair<Value, std::string_view> (&words)[n],
                             std::string_view word) {
  for (const auto& [v, w] : words) {
    if (w == word) return v;
  }
  return std::nullopt;
}

}  // namespace

std::string_view ModeWord(link::LinkMode mode) { return WordOf(kModeWords, mode); }
std::optional<link::LinkMode> ModeOfWord(std::string_view word) {
  return ValueOf(kModeWords, word);
}
std::string_view StopWord(StopEvent::Reason reason) { return WordOf(kStopWords, reason); }
std::optional<StopEvent::Reason> StopReasonOfWord(std::string_view word) {
  return ValueOf(kStopWords, word);
}

Bytes JsonString(std::string_view bytes) {
  Bytes out;
  AppendJsonString(out, bytes);
  return out;
}

void AppendJsonString(Bytes& out, std::string_view bytes) {
  out.push_back('"');
  // Runs of bytes that stand as they are go in one append each; radio text is mostly these.
  const char* run = bytes.data();
  const char* const end = bytes.data() + bytes.size();
  for (const char* p = run; p != end; ++p) {
    auto b = static_cast<uint8_t>(*p);
    if (b >= 0x20 && b <= 0x7E && b != '"' && b != '\\') continue;
    out.append(run, p);
    run = p + 1;
    if (b == '"' || b == '\\') {
      const char escaped[2] = {'\\', *p};
      out.append(escaped, 2);
    } else {
      const char escaped[6] = {'\\', 'u', '0', '0', kHex[b >> 4], kHex[b & 0xF]};
      out.append(escaped, 6);
    }
  }
  out.append(run, end);
  out.push_back('"');
}

Bytes Rfc3339(int64_t unixMillis) {
  Bytes out;
  AppendRfc3339(out, unixMillis);
  return out;
}

void AppendRfc3339(Bytes& out, int64_t unixMillis) {
  // 0000-01-01 to 9999-12-31T23:59:59.999, the years the form has four digits for.
  constexpr int64_t kFirst = -62167219200000;
  constexpr int64_t kLast = 253402300799999;
  if (unixMillis < kFirst) unixMillis = kFirst;
  if (unixMillis > kLast) unixMillis = kLast;
  int64_t seconds = unixMillis >= 0 ? unixMillis / 1000 : (unixMillis - 999) / 1000;
  const int64_t millis = unixMillis - seconds * 1000;
  constexpr int64_t kDay = util::kSecondsPerDay;
  int64_t days = seconds >= 0 ? seconds / kDay : (seconds - (kDay - 1)) / kDay;
  const int64_t ofDay = seconds - days * kDay;
  const util::CivilDate date = util::CivilFromDays(days);
  Digits(out, date.year, 4);
  out += '-';
  Digits(out, date.month, 2);
  out += '-';
  Digits(out, date.day, 2);
  out += 'T';
  Digits(out, ofDay / 3600, 2);
  out += ':';
  Digits(out, ofDay / 60 % 60, 2);
  out += ':';
  Digits(out, ofDay % 60, 2);
  out += '.';
  Digits(out, millis, 3);
  out += 'Z';
}

Bytes JsonNumber(double value) {
  if (!std::isfinite(value)) return "null";
  char buffer[64];
  // Single-precision values read back the same from their shortest single form.
  auto single = static_cast<float>(value);
  std::to_chars_result r = static_cast<double>(single) == value
                               ? std::to_chars(buffer, buffer + sizeof buffer, single)
                               : std::to_chars(buffer, buffer + sizeof buffer, value);
  return Bytes(buffer, r.ptr);
}

Bytes StartRecord(const StartUpEvent& event, std::string_view release) {
  const SettingsSummary& s = event.settings;
  std::vector<Bytes> directions(s.directions.begin(), s.directions.end());
  Bytes ports = "[";
  for (const LinkSummary& link : s.links) {
    if (ports.size() > 1) ports += ',';
    ports += Cat({"{\"port\":\"", Bytes(1, link.letter), "\",\"mode\":\"", ModeWord(link.mode),
                  "\",\"com\":", std::to_string(link.comNumber), ",\"baud\":",
                  std::to_string(link.baud), ",\"mask\":", JsonString(link.subPortMask), "}"});
  }
  ports += "]";
  return Record(event.at, kKindStart)
      .String("version", event.version)
      .String("release", release)
      .String("call", s.call)
      .Strings("aliases", s.aliases)
      .String("flood", s.flood)
      .String("trace", s.trace)
      .Strings("directions", directions)
      .Number("hold", s.hold)
      .Number("interval", s.interval)
      .Raw("ports", ports)
      .Done();
}

namespace {

void AppendFrameRecord(Bytes& out, const FrameHeardEvent& event, std::string_view kind) {
  const HeardDecision& d = event.decision;
  Record r(out, event.at, kind);
  r.Word("port", PortLetter(event.letter))
      .Integer("subport", event.heard.subPort)
      .String("text", d.monitorText)
      .String("source", ax25::MonitorSource(event.heard.bytes))
      .Strings("path", ax25::HeardPath(event.heard))
      .Hex("raw", event.heard.bytes)
      .Word("verdict", VerdictWord(d.verdict))
      .Word("reason", ReasonWord(d.reason));
  if (Describe(d.reason).numbered) r.Integer("number", d.number);
  if (event.heard.entry()) r.String("entry", event.heard.EntryText());
  if (d.verdict == Verdict::kSent || d.verdict == Verdict::kHeldBack ||
      d.verdict == Verdict::kDelayed) {
    r.String("sent_text", ax25::FormatMonitorText(d.frame));
  }
  if (d.verdict == Verdict::kHeldBack && d.firstSent) r.Time("first_sent", *d.firstSent);
  if (d.verdict == Verdict::kSent) r.Copies("copies", d.writes, d.copiesFrom, event.writesMade);
  if (event.writesMade < d.writes.size()) r.Bool("complete", false);
  // The iGate's side of the same frame, in the same record: one record per frame heard.
  if (d.gate.decided) {
    r.Word("gate", igate::ReasonWord(event.gateReason));
    if (event.gateReason == igate::Reason::kGated) r.String("gate_line", d.gate.line);
  }
  r.End();
}

Bytes FrameRecord(const FrameHeardEvent& event, std::string_view kind) {
  Bytes out;
  out.reserve(768);  // a heard frame's record of a typical APRS frame, in one allocation
  AppendFrameRecord(out, event, kind);
  return out;
}

}  // namespace

Bytes HeardRecord(const FrameHeardEvent& event) { return FrameRecord(event, kKindHeard); }
void AppendHeardRecord(Bytes& out, const FrameHeardEvent& event) {
  AppendFrameRecord(out, event, kKindHeard);
}

Bytes HoldEndedRecord(const FrameHeardEvent& event) {
  return FrameRecord(event, kKindHoldEnded);
}
void AppendHoldEndedRecord(Bytes& out, const FrameHeardEvent& event) {
  AppendFrameRecord(out, event, kKindHoldEnded);
}

Bytes OwnFrameRecord(const OwnFrameEvent& event) {
  const bool identification = event.origin == OwnFrameEvent::Origin::kIdentification;
  Record r(event.at, identification ? kKindIdentification : kKindOwn);
  if (!identification) {
    r.Word("origin", OwnOriginWord(event.origin));
    if (event.port >= 0) r.String("port", PortLetter(event.letter));
    if (event.beacon >= 0) r.Integer("beacon", event.beacon);
  }
  r.String("text", ax25::FormatMonitorText(event.frame))
      .Hex("raw", event.frame)
      .Bool("held_back", event.heldBack)
      .Copies("copies", event.fanOut.writes, 0, event.writesMade);
  if (identification) {
    Bytes figures = "{";
    for (int p = 0; p < ax25::kSubPorts; ++p) {
      if (!event.figures[p]) continue;
      if (figures.size() > 1) figures += ',';
      figures += Cat({"\"", std::to_string(p), "\":", JsonNumber(*event.figures[p])});
    }
    r.Raw("figures", figures + "}");
  }
  if (event.writesMade < event.fanOut.writes.size()) r.Bool("complete", false);
  return r.Done();
}

std::string_view OwnOriginWord(OwnFrameEvent::Origin origin) {
  switch (origin) {
    case OwnFrameEvent::Origin::kStartup:
      return "startup";
    case OwnFrameEvent::Origin::kIdentification:
      return "identification";
    case OwnFrameEvent::Origin::kTncLine:
      return "line";
    case OwnFrameEvent::Origin::kBeacon:
      return "beacon";
    case OwnFrameEvent::Origin::kTelemetry:
      return "telemetry";
  }
  return "line";
}

std::string_view InternetOriginWord(InternetLineEvent::Origin origin) {
  return origin == InternetLineEvent::Origin::kBeacon ? "beacon" : "telemetry";
}

Bytes InternetLineRecord(const InternetLineEvent& event) {
  Record r(event.at, kKindInternet);
  r.Word("origin", InternetOriginWord(event.origin))
      .Integer("index", event.index)
      .String("line", event.line)
      .Bool("sent", event.sent);
  if (!event.sent) r.Word("reason", event.reason);
  return r.Done();
}

Bytes InternetPacketRecord(const InternetPacketEvent& event) {
  const RfGateDecision& d = event.decision;
  Record r(event.at, kKindInternetPacket);
  r.String("text", Tnc2Text(event.packet)).Word("gate", igate::ReasonWord(d.reason));
  if (d.sent()) {
    r.String("sent_text", ax25::FormatMonitorText(d.frame))
        .Copies("copies", d.fanOut.writes, 0, event.writesMade);
    if (event.writesMade < d.fanOut.writes.size()) r.Bool("complete", false);
  }
  return r.Done();
}

Bytes DroppedRecord(const FramesDroppedEvent& event) {
  return Record(event.at, kKindDropped)
      .String("port", PortLetter(event.letter))
      .Integer("count", static_cast<int64_t>(event.count))
      .Done();
}

Bytes ConsoleLostRecord(const ConsoleLinesLostEvent& event) {
  return Record(event.at, kKindConsoleLost)
      .Integer("count", static_cast<int64_t>(event.count))
      .Done();
}

Bytes EventsLostRecord(UnixMillis at, uint64_t count) {
  return Record(at, kKindEventsLost).Integer("count", static_cast<int64_t>(count)).Done();
}

Bytes LinkRecord(const LinkEvent& event) {
  return Record(event.at, kKindLink)
      .String("port", PortLetter(event.letter))
      .Word("state", event.up ? kLinkBack : kLinkLost)
      .String("detail", event.detail)
      .Done();
}

std::string_view InternetStateWord(InternetEvent::State state) {
  return WordOf(kInternetStateWords, state);
}
std::optional<InternetEvent::State> InternetStateOfWord(std::string_view word) {
  return ValueOf(kInternetStateWords, word);
}

Bytes InternetRecord(const InternetEvent& event) {
  return Record(event.at, kKindIgate)
      .Word("state", InternetStateWord(event.state))
      .String("call", event.call)
      .String("detail", event.detail)
      .Done();
}

Bytes StopRecord(const StopEvent& event, uint64_t eventsLost) {
  Record r(event.at, kKindStop);
  r.Word("reason", StopWord(event.reason));
  if (event.reason == StopEvent::Reason::kFailure) {
    r.String("message", event.message).String("detail", event.detail);
  }
  r.Integer("events_lost", static_cast<int64_t>(eventsLost));
  return r.Done();
}

}  // namespace skyrelay::app
