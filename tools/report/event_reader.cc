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
#include "repeater/duplicates.h"
#include "tools/report/json_record.h"
#include "tools/report/report.h"
#include "util/civil_date.h"
#include "util/whole.h"

namespace skyrelay::report {
namespace {

using json_record::FlatRecord;
using json_record::Parser;
using json_record::Value;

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
  return util::DaysFromCivil(y, mo, d) * util::kSecondsPerDay + h * 3600 + mi * 60 + sec -
         offset;
}

// Lower-case or upper-case hex to bytes in `out`; false when it is not hex.
bool FromHex(std::string_view hex, std::string& out) {
  // Built at compile time and indexed by the unsigned byte, so bytes from 0x80 stay inside the
  // table and read as -1.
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
  // Collects the sign bit of the digits: one -1 makes it negative for good, so the loop needs no
  // branch and the test after it covers the whole string. "1B" gives 1 * 16 + 11 = 27.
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

// The link a record names by its letter ("A"); a name no link has counts to the first.
LinkRow& RowNamed(Report& r, std::string_view letter) {
  return RowOf(r.links, letter.size() == 1 ? letter[0] : '\0');
}

// The count of a record that carries one: nothing when it is no whole number from 0 up
// (the record is then no record of the station's), 0 when the record has none.
std::optional<uint64_t> Count(const Value& record) {
  std::optional<double> n = record.Number("count");
  return n ? util::WholeNumber<uint64_t>(*n) : 0;
}

// A port's COM number or baud rate in a start record: nothing when it is no whole number an
// int holds, 0 when the port has none.
std::optional<int> PortFigure(const Value& port, std::string_view key) {
  std::optional<double> n = port.Number(key);
  return n ? util::WholeNumber<int>(*n) : 0;
}

// What ended a run, as the report names it after the stop's line.
std::string_view StoppedBy(app::StopEvent::Reason reason) {
  switch (reason) {
    case app::StopEvent::Reason::kF10:
      return "F10";
    case app::StopEvent::Reason::kEnd:
      return "END";
    case app::StopEvent::Reason::kSignal:
      return "signal";
    case app::StopEvent::Reason::kFailure:
      break;
  }
  return {};
}

// The records other than frames, read whole.
void TakeOther(Tally& tally_, Report& r_, const Value& record, std::string_view kind,
               bool timeKnown) {
  if (kind == app::kKindStart) {
    const Value* ports = record.Get("ports");
    if (ports && ports->type != Value::Type::kArray) ports = nullptr;
    if (ports) {
      // A figure no station writes (a damaged or edited log) makes it no start record.
      for (const Value& port : ports->items) {
        if (!PortFigure(port, "com") || !PortFigure(port, "baud")) {
          ++r_.unknownLines;
          return;
        }
      }
    }
    tally_.StartUp(timeKnown);
    StationInfo& s = r_.station;
    s.call = record.String("call");
    s.version = record.String("version");
    s.release = record.String("release");
    if (ports) {
      for (const Value& port : ports->items) {
        LinkRow& row = RowNamed(r_, port.String("port"));
        row.known = true;
        row.mode = LinkModeLabel(
            app::ModeOfWord(port.String("mode")).value_or(link::LinkMode::kClosed));
        row.com = *PortFigure(port, "com");
        row.baud = *PortFigure(port, "baud");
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
  } else if (kind == app::kKindDropped || kind == app::kKindConsoleLost ||
             kind == app::kKindEventsLost) {
    std::optional<uint64_t> count = Count(record);
    if (!count) {
      ++r_.unknownLines;
    } else if (kind == app::kKindDropped) {
      RowNamed(r_, record.String("port")).framesDropped += *count;
    } else if (kind == app::kKindConsoleLost) {
      r_.consoleLinesLost += *count;
    } else {
      r_.eventsLost += *count;
    }
  } else if (kind == app::kKindLink) {
    tally_.LinkChanged(RowNamed(r_, record.String("port")).letter,
                       record.String("state") == app::kLinkBack,
                       std::string(record.String("detail")),
                       timeKnown);
  } else if (kind == app::kKindStop) {
    const std::string_view word = record.String("reason");
    const std::optional<app::StopEvent::Reason> reason = app::StopReasonOfWord(word);
    const bool failure = reason == app::StopEvent::Reason::kFailure;
    // The line the station wrote for the stop, and what stopped it.
    std::string how = !reason  ? "stopped (" + std::string(word) + ")"
                      : failure ? std::string(record.String("message"))
                                : std::string(app::StopLineText(*reason)) + " (" +
                                      std::string(StoppedBy(*reason)) + ")";
    tally_.AddStop(Stop{tally_.now(), timeKnown, how,
                        failure ? std::string(record.String("detail")) : ""});
  } else if (kind == app::kKindOwn) {
    const std::string_view origin = record.String("origin");
    const Value* held = record.Get("held_back");
    const bool sent = held && held->type == Value::Type::kBool && !held->boolean;
    if (sent && origin == app::OwnOriginWord(app::OwnFrameEvent::Origin::kBeacon)) ++r_.beaconsRf;
    if (sent && origin == app::OwnOriginWord(app::OwnFrameEvent::Origin::kTelemetry)) {
      ++r_.telemetryRf;
    }
  } else if (kind == app::kKindInternet) {
    const std::string_view origin = record.String("origin");
    const Value* sent = record.Get("sent");
    if (!sent || sent->type != Value::Type::kBool) {
      ++r_.unknownLines;
    } else if (!sent->boolean) {
      // Counted by the words the station writes; any other (an edited log) as "other", so
      // that no log grows the table.
      const std::string_view reason = record.String("reason");
      std::string_view word = "other";
      for (const app::InternetUnsentEntry& e : app::kInternetUnsentCatalogue) {
        if (e.word == reason) word = e.word;
      }
      ++r_.internetNotSent[std::string(word)];
    } else if (origin == app::InternetOriginWord(app::InternetLineEvent::Origin::kBeacon)) {
      ++r_.beaconsInternet;
    } else {
      ++r_.telemetryInternet;
    }
  } else if (kind == app::kKindIgate) {
    // The APRS-IS link's records are the iGate's, not this report's.
  } else {
    ++r_.unknownLines;  // a kind this reader does not know
  }
}

}  // namespace

// Kept from line to line so the buffers can be used again instead of being allocated for each
// frame.
struct EventReader::Scratch {
  FlatRecord flat;
  std::string raw;
};

EventReader::EventReader(Tally& tally)
    : tally_(tally), r_(tally.report()), scratch_(std::make_unique<Scratch>()) {}
// Defaulted here, where Scratch is complete, because the unique_ptr must be able to delete it.
EventReader::~EventReader() = default;

// A line adds at most one to the unknown lines: the paths that count it return at once or end
// there.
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
  // The other kinds hold nested values, such as the ports and the figures, so they are parsed a
  // second time into a tree.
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
    f.port = RowNamed(r_, record.String("port")).letter;
    // A sub-port or a path number that is no whole number in its range is not known.
    std::optional<int> subPort = util::WholeNumber<int>(record.Number("subport").value_or(-1));
    f.subPort = subPort && *subPort >= 0 && *subPort < ax25::kSubPorts ? *subPort : -1;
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
    std::optional<int> number = util::WholeNumber<int>(record.Number("number").value_or(0));
    f.number = number && *number >= 0 && *number <= 8 ? *number : 0;
    f.entry = record.String("entry");
    if (std::optional<size_t> copies = record.Items("copies")) f.copies = *copies;
    const bool haveRaw = FromHex(record.String("raw"), scratch_->raw);
    if (haveRaw) DescribeFrame(scratch_->raw, f);
    // What ties a held frame to the copies heard during its hold and to its end.
    if (haveRaw && (kind == app::kKindHoldEnded || f.verdict == app::Verdict::kDelayed ||
                    f.reason == app::Reason::kViscousDrop)) {
      f.holdKey = repeater::DuplicateKey(scratch_->raw);
    }
    if (f.source.empty()) f.source = f.text.substr(0, f.text.find('>'));
    r_.duplicatesKnown = true;
    if (kind == app::kKindHoldEnded) {
      tally_.HoldEnded(f);
    } else {
      // The iGate's decision on the same frame, when the station ran one.
      if (std::optional<igate::Reason> gate = app::GateReasonOfWord(record.String("gate"))) {
        CountGate(r_.igate, *gate, false);
      }
      tally_.FrameInPlace();
    }
    return;
  }
  if (kind == app::kKindInternetPacket) {
    if (std::optional<igate::Reason> gate = app::GateReasonOfWord(record.String("gate"))) {
      CountGate(r_.igate, *gate, true);
    } else {
      ++r_.unknownLines;
    }
    return;
  }
  if constexpr (std::is_same_v<Record, Value>) TakeOther(tally_, r_, record, kind, timeKnown);
}


}  // namespace skyrelay::report
