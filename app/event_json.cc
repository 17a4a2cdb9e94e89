#include "app/event_json.h"

#include <charconv>
#include <cmath>

#include "ax25/address.h"
#include "ax25/monitor.h"

namespace skyrelay::app {

namespace {

constexpr char kHex[] = "0123456789abcdef";

// One object on one line, built member by member in the order they are added.
class Record {
 public:
  Record(UnixMillis at, std::string_view kind) {
    text_ = "{\"v\":" + std::to_string(kEventFormatVersion) + ",\"time\":\"" + Rfc3339(at) +
            "\",\"kind\":\"" + Bytes(kind) + "\"";
  }
  Record& Raw(std::string_view name, std::string_view json) {
    text_ += ",\"";
    text_ += name;
    text_ += "\":";
    text_ += json;
    return *this;
  }
  Record& String(std::string_view name, std::string_view bytes) {
    return Raw(name, JsonString(bytes));
  }
  Record& Number(std::string_view name, double value) { return Raw(name, JsonNumber(value)); }
  Record& Integer(std::string_view name, int64_t value) {
    return Raw(name, std::to_string(value));
  }
  Record& Bool(std::string_view name, bool value) { return Raw(name, value ? "true" : "false"); }
  Bytes Done() { return text_ + "}\n"; }

 private:
  Bytes text_;
};

Bytes PortLetter(int port) { return port == link::kPortB ? "B" : "A"; }

Bytes HexOf(std::string_view bytes) {
  Bytes out;
  out.reserve(bytes.size() * 2);
  for (char c : bytes) {
    auto b = static_cast<uint8_t>(c);
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 0xF]);
  }
  return out;
}

// The copies among writes[from, made), KISS copies with their sub-port, text with null.
Bytes CopiesOf(const std::vector<link::PortWrite>& writes, size_t from, size_t made) {
  Bytes out = "[";
  for (size_t i = from; i < made && i < writes.size(); ++i) {
    if (out.size() > 1) out += ',';
    out += "{\"port\":\"" + PortLetter(writes[i].port) + "\",\"subport\":" +
           (writes[i].kissCopy() ? std::to_string(writes[i].subPort) : Bytes("null")) + "}";
  }
  return out + "]";
}

Bytes StringArray(const std::vector<Bytes>& items) {
  Bytes out = "[";
  for (const Bytes& item : items) {
    if (out.size() > 1) out += ',';
    out += JsonString(item);
  }
  return out + "]";
}

std::string_view ModeWord(link::LinkMode mode) {
  switch (mode) {
    case link::LinkMode::kKiss:
      return "kiss";
    case link::LinkMode::kTnc:
      return "tnc";
    case link::LinkMode::kClosed:
      break;
  }
  return "closed";
}

std::string_view StopWord(StopEvent::Reason reason) {
  switch (reason) {
    case StopEvent::Reason::kF10:
      return "f10";
    case StopEvent::Reason::kEnd:
      return "end";
    case StopEvent::Reason::kSignal:
      return "signal";
    case StopEvent::Reason::kFailure:
      break;
  }
  return "failure";
}

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void CivilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y = static_cast<int64_t>(yoe) + era * 400 + (m <= 2);
}

void Digits(Bytes& out, int64_t value, int width) {
  Bytes digits = std::to_string(value);
  if (static_cast<int>(digits.size()) < width) out.append(width - digits.size(), '0');
  out += digits;
}

}  // namespace

Bytes JsonString(std::string_view bytes) {
  Bytes out = "\"";
  out.reserve(bytes.size() + 2);
  for (char c : bytes) {
    auto b = static_cast<uint8_t>(c);
    if (b == '"' || b == '\\') {
      out.push_back('\\');
      out.push_back(c);
    } else if (b >= 0x20 && b <= 0x7E) {
      out.push_back(c);
    } else {
      out += "\\u00";
      out.push_back(kHex[b >> 4]);
      out.push_back(kHex[b & 0xF]);
    }
  }
  out.push_back('"');
  return out;
}

Bytes Rfc3339(int64_t unixMillis) {
  // 0000-01-01 to 9999-12-31T23:59:59.999, the years the form has four digits for.
  constexpr int64_t kFirst = -62167219200000;
  constexpr int64_t kLast = 253402300799999;
  if (unixMillis < kFirst) unixMillis = kFirst;
  if (unixMillis > kLast) unixMillis = kLast;
  int64_t seconds = unixMillis >= 0 ? unixMillis / 1000 : (unixMillis - 999) / 1000;
  const int64_t millis = unixMillis - seconds * 1000;
  int64_t days = seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
  const int64_t ofDay = seconds - days * 86400;
  int64_t year;
  unsigned month, day;
  CivilFromDays(days, year, month, day);
  Bytes out;
  Digits(out, year, 4);
  out += '-';
  Digits(out, month, 2);
  out += '-';
  Digits(out, day, 2);
  out += 'T';
  Digits(out, ofDay / 3600, 2);
  out += ':';
  Digits(out, ofDay / 60 % 60, 2);
  out += ':';
  Digits(out, ofDay % 60, 2);
  out += '.';
  Digits(out, millis, 3);
  out += 'Z';
  return out;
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
    ports += "{\"port\":\"" + Bytes(1, link.letter) + "\",\"mode\":\"" +
             Bytes(ModeWord(link.mode)) + "\",\"com\":" + std::to_string(link.comNumber) +
             ",\"baud\":" + std::to_string(link.baud) + ",\"mask\":" +
             JsonString(link.subPortMask) + "}";
  }
  ports += "]";
  return Record(event.at, kKindStart)
      .String("version", event.version)
      .String("release", release)
      .String("call", s.call)
      .Raw("aliases", StringArray(s.aliases))
      .String("flood", s.flood)
      .String("trace", s.trace)
      .Raw("directions", StringArray(directions))
      .Number("hold", s.hold)
      .Number("interval", s.interval)
      .Raw("ports", ports)
      .Done();
}

namespace {

Bytes FrameRecord(const FrameHeardEvent& event, std::string_view kind) {
  const HeardDecision& d = event.decision;
  Record r(event.at, kind);
  r.String("port", PortLetter(event.port))
      .Integer("subport", ax25::SubPortOf(event.frame))
      .String("text", d.monitorText)
      .Raw("raw", "\"" + HexOf(event.frame) + "\"")
      .Raw("verdict", "\"" + Bytes(VerdictWord(d.verdict)) + "\"")
      .Raw("reason", "\"" + Bytes(ReasonWord(d.reason)) + "\"");
  if (d.reason == Reason::kAlias || d.reason == Reason::kDirection) r.Integer("number", d.number);
  if (d.entryPosition > 0) {
    r.String("entry", ax25::DecodeAddress(std::string_view(event.frame).substr(
                          static_cast<size_t>(d.entryPosition - 1), 7)));
  }
  if (d.verdict == Verdict::kSent || d.verdict == Verdict::kHeldBack ||
      d.verdict == Verdict::kDelayed) {
    r.String("sent_text", ax25::FormatMonitorText(d.frame));
  }
  if (d.verdict == Verdict::kHeldBack && d.firstSent) {
    r.Raw("first_sent", "\"" + Rfc3339(*d.firstSent) + "\"");
  }
  if (d.verdict == Verdict::kSent) r.Raw("copies", CopiesOf(d.writes, d.copiesFrom, event.writesMade));
  if (event.writesMade < d.writes.size()) r.Bool("complete", false);
  return r.Done();
}

}  // namespace

Bytes HeardRecord(const FrameHeardEvent& event) { return FrameRecord(event, kKindHeard); }

Bytes HoldEndedRecord(const FrameHeardEvent& event) {
  return FrameRecord(event, kKindHoldEnded);
}

Bytes OwnFrameRecord(const OwnFrameEvent& event) {
  const bool identification = event.origin == OwnFrameEvent::Origin::kIdentification;
  Record r(event.at, identification ? kKindIdentification : kKindOwn);
  if (!identification) {
    r.Raw("origin", event.origin == OwnFrameEvent::Origin::kStartup ? "\"startup\"" : "\"line\"");
    if (event.port >= 0) r.String("port", PortLetter(event.port));
  }
  r.String("text", ax25::FormatMonitorText(event.frame))
      .Raw("raw", "\"" + HexOf(event.frame) + "\"")
      .Bool("held_back", event.heldBack)
      .Raw("copies", CopiesOf(event.fanOut.writes, 0, event.writesMade));
  if (identification) {
    Bytes figures = "{";
    for (int p = 0; p < ax25::kSubPorts; ++p) {
      if (!event.figures[p]) continue;
      if (figures.size() > 1) figures += ',';
      figures += "\"" + std::to_string(p) + "\":" + JsonNumber(*event.figures[p]);
    }
    r.Raw("figures", figures + "}");
  }
  if (event.writesMade < event.fanOut.writes.size()) r.Bool("complete", false);
  return r.Done();
}

Bytes DroppedRecord(const FramesDroppedEvent& event) {
  return Record(event.at, kKindDropped)
      .String("port", PortLetter(event.port))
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
      .String("port", PortLetter(event.port))
      .Raw("state", event.up ? "\"back\"" : "\"lost\"")
      .String("detail", event.detail)
      .Done();
}

Bytes StopRecord(const StopEvent& event) {
  Record r(event.at, kKindStop);
  r.Raw("reason", "\"" + Bytes(StopWord(event.reason)) + "\"");
  if (event.reason == StopEvent::Reason::kFailure) {
    r.String("message", event.message).String("detail", event.detail);
  }
  return r.Done();
}

}  // namespace skyrelay::app
