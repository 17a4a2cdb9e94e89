#include "tools/report/report.h"

#include <algorithm>
#include <cstdlib>

#include "util/bytes.h"
#include "ax25/frame_layout.h"
#include "ax25/tnc2_text.h"
#include "tools/report/text.h"
#include "util/civil_date.h"
#include "util/console_text.h"

namespace skyrelay::report {
namespace {

constexpr Seconds kDay = 86400;
constexpr Seconds kHour = 3600;
// The service manager's own lines about the unit; every other program name in the station's
// journal is the station (whatever its binary is called).
constexpr std::string_view kServiceManager = "systemd";

bool StartsWith(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && s.substr(0, prefix.size()) == prefix;
}

bool EndsWith(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

bool Digit(char c) { return c >= '0' && c <= '9'; }

int Number(std::string_view s) {
  int v = 0;
  for (char c : s) v = v * 10 + (c - '0');
  return v;
}

// "hh:mm:ss" at the start of `s`: seconds of the day, or -1.
int ClockAt(std::string_view s) {
  if (s.size() < 8 || s[2] != ':' || s[5] != ':') return -1;
  for (int i : {0, 1, 3, 4, 6, 7}) {
    if (!Digit(s[i])) return -1;
  }
  int h = Number(s.substr(0, 2)), m = Number(s.substr(3, 2)), sec = Number(s.substr(6, 2));
  if (h > 23 || m > 59 || sec > 59) return -1;
  return h * 3600 + m * 60 + sec;
}

// A journal line "2026-12-24T07:25:21+0000 host skyrelay[42]: text": its time (the local
// time the journal printed), the program's name and the text.
struct JournalLine {
  Seconds time = 0;
  std::string_view program;
  std::string_view text;
};
std::optional<JournalLine> ParseJournal(std::string_view line) {
  if (line.size() < 20 || line[4] != '-' || line[7] != '-' || line[10] != 'T') return {};
  for (int i : {0, 1, 2, 3, 5, 6, 8, 9}) {
    if (!Digit(line[i])) return {};
  }
  int sod = ClockAt(line.substr(11));
  int month = Number(line.substr(5, 2)), day = Number(line.substr(8, 2));
  if (sod < 0 || month < 1 || month > 12 || day < 1 || day > 31) return {};
  JournalLine j;
  j.time = util::DaysFromCivil(Number(line.substr(0, 4)), month, day) * kDay + sod;
  size_t blank = line.find(' ', 19);  // after the zone: +0000, +00:00, Z or none
  if (blank == std::string_view::npos) return {};
  size_t hostEnd = line.find(' ', blank + 1);
  if (hostEnd == std::string_view::npos) return {};
  size_t colon = line.find(": ", hostEnd + 1);
  if (colon == std::string_view::npos) {
    // An empty message is printed without the blank after the colon.
    if (line.back() != ':') return {};
    colon = line.size() - 1;
  }
  j.program = line.substr(hostEnd + 1, colon - hostEnd - 1);
  size_t bracket = j.program.find('[');
  if (bracket != std::string_view::npos) j.program = j.program.substr(0, bracket);
  j.text = colon + 2 <= line.size() ? line.substr(colon + 2) : std::string_view();
  return j;
}

// The failure messages the station writes on its first stderr line.
bool IsFailureMessage(std::string_view s) {
  static constexpr std::string_view kMessages[] = {
      "File not found",   "Device unavailable", "Bad file name",
      "File already open", "Device I/O error",  "Communication-buffer overflow",
      "Cannot watch for signals"};
  for (std::string_view m : kMessages) {
    if (s == m) return true;
  }
  return StartsWith(s, "SSID out of range") || StartsWith(s, "call sign byte ");
}

// The call and SSID of an entry text; SSID 0 when it has none.
std::pair<std::string_view, int> SplitSsid(std::string_view entry) {
  size_t hyphen = entry.rfind('-');
  if (hyphen == std::string_view::npos || hyphen + 1 == entry.size() ||
      entry.size() - hyphen > 3) {
    return {entry, 0};
  }
  for (size_t i = hyphen + 1; i < entry.size(); ++i) {
    if (!Digit(entry[i])) return {entry, 0};
  }
  return {entry.substr(0, hyphen), Number(entry.substr(hyphen + 1))};
}

std::string_view TrimBlanks(std::string_view s) {
  size_t a = s.find_first_not_of(' ');
  if (a == std::string_view::npos) return {};
  size_t b = s.find_last_not_of(' ');
  return s.substr(a, b - a + 1);
}

}  // namespace

LogReader::LogReader(RepeatPredicate wouldRepeat, Limits limits,
                     std::optional<Seconds> startDate)
    : wouldRepeat_(std::move(wouldRepeat)), limits_(limits) {
  r_.limits = limits;
  r_.duplicatesKnown = static_cast<bool>(wouldRepeat_);
  if (startDate) {
    day_ = *startDate / kDay;
    r_.datedLog = true;
  }
}

void LogReader::AddLine(std::string_view line) {
  ++r_.lines;
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (StartsWith(line, "-- ")) {  // journal markers: "-- Boot ... --", "-- No entries --"
    ++r_.otherProgramLines;
    return;
  }
  if (std::optional<JournalLine> j = ParseJournal(line)) {
    r_.datedLog = true;
    journal_ = true;
    SetTime(j->time);
    if (StartsWith(j->program, kServiceManager)) {
      ++r_.otherProgramLines;
      return;
    }
    StationLine(j->text);
    return;
  }
  StationLine(line);
}

void LogReader::SetTime(Seconds t) {
  if (!r_.haveTime) {
    r_.haveTime = true;
    r_.first = t;
    // Frames heard before the first time in the log belong to its first hour.
    HourBucket& b = r_.hours[t - t % kHour];
    b.repeated += pendingRepeated_;
    b.notRepeated += pendingNotRepeated_;
    pendingRepeated_ = pendingNotRepeated_ = 0;
  }
  r_.last = std::max(r_.last, t);
  now_ = t;
}

void LogReader::StationLine(std::string_view text) {
  int sod = ClockAt(text);
  if (sod >= 0 && (text.size() == 8 || text[8] == ' ')) {
    if (!journal_) {
      // The station's clock runs through midnight; a clock far behind the last one is the
      // next day.
      if (lastSecondOfDay_ >= 0 && sod + kDay / 2 < lastSecondOfDay_) ++day_;
      lastSecondOfDay_ = sod;
      SetTime(day_ * kDay + sod);
    }
    text = text.substr(std::min<size_t>(9, text.size()));
  }

  const bool inHeard =
      context_ == Context::kHeard || context_ == Context::kTracker;
  if (context_ == Context::kTrackerField) {
    // The line after the compression method is the tracker field itself, whatever it holds.
    context_ = Context::kHeard;
    return;
  }
  if (StartsWith(text, std::string(text::kKissCopy) + "A:") ||
      StartsWith(text, std::string(text::kKissCopy) + "B:") ||
      StartsWith(text, std::string(text::kTextCopy) + "A:") ||
      StartsWith(text, std::string(text::kTextCopy) + "B:")) {
    if (inHeard && heard_) ++heard_->copies;
    if (context_ != Context::kIdentify && context_ != Context::kHeard &&
        context_ != Context::kTracker) {
      context_ = Context::kOwnFrame;
    }
    return;
  }
  if (inHeard) {
    if (text == text::kTrackerType || text == text::kNotCompressible || text == text::kEligible) {
      context_ = Context::kTracker;
      return;
    }
    if (StartsWith(text, text::kCompressingBy)) {
      context_ = Context::kTrackerField;
      return;
    }
  }
  if (StartsWith(text, text::kHeard)) {
    CloseHeard();
    std::string_view monitor = text.substr(4);
    size_t arrow = monitor.find('>');
    if (arrow == std::string_view::npos) {
      ++r_.unknownLines;
      context_ = Context::kNone;
      return;
    }
    Heard h;
    h.text = std::string(monitor);
    h.source = std::string(monitor.substr(0, arrow));
    std::string_view head = monitor.substr(0, monitor.find(':'));
    size_t slash = head.rfind('/');
    if (slash != std::string_view::npos && slash > arrow) head = head.substr(0, slash);
    // The entry the station examines: the first one without its H bit, which is the first
    // entry, or the one right after the first "*".
    std::vector<std::string_view> items;
    size_t comma = head.find(',');
    while (comma != std::string_view::npos) {
      size_t next = head.find(',', comma + 1);
      items.push_back(head.substr(comma + 1, next == head.npos ? head.npos : next - comma - 1));
      comma = next;
    }
    if (items.empty()) {
      h.entry = "(direct)";
      h.kind = "direct";
    } else {
      size_t at = 0;
      for (size_t i = 0; i < items.size(); ++i) {
        if (!items[i].empty() && items[i].back() == '*') {
          at = i + 1;
          break;
        }
      }
      if (at >= items.size()) {
        h.entry = "(used up)";
        h.kind = "used up";
      } else {
        h.entry = std::string(items[at]);
        h.kind = Classify(items[at]);
      }
    }
    h.time = now_;
    h.timeKnown = r_.haveTime;
    heard_ = std::move(h);
    context_ = Context::kHeard;
    return;
  }
  CloseHeard();
  if (text.empty()) {
    if (context_ != Context::kConfig) context_ = Context::kNone;
    return;
  }
  if (StartsWith(text, text::kIdentifying)) {
    Identify(text.substr(11));
    context_ = Context::kIdentify;
    return;
  }
  if (text == text::kReadingFile) {
    if (runOpen_) AddStop("no stop line before the next start-up");
    ++r_.startUps;
    runOpen_ = true;
    portA_ = "2";
    portAKnown_ = false;
    myCall_ = "NOCLUE-10";
    aliases_.clear();
    flood_.clear();
    trace_.clear();
    context_ = Context::kConfig;
    return;
  }
  if (text == text::kSettingCallsign || text == text::kSettingPath) {
    context_ = Context::kConfig;
    return;
  }
  if (context_ == Context::kConfig && StartsWith(text, text::kListingIndent)) {
    ConfigLine(text.substr(5));
    return;
  }
  if (StartsWith(text, text::kComPort) &&
      (text.find(text::kOpenedKiss) != text.npos || text.find(text::kOpenedTnc) != text.npos)) {
    context_ = Context::kConfig;
    return;
  }
  if (EndsWith(text, text::kInitialized)) {
    if (!runOpen_) {
      ++r_.startUps;
      runOpen_ = true;
    }
    context_ = Context::kOwnFrame;
    return;
  }
  // The stop lines; before the first tick the clock in front of EXITING is empty.
  if (text == text::kExiting || text == std::string(" ") + text::kExiting ||
      text == text::kTerminating) {
    AddStop(text == text::kTerminating ? text::kTerminating : text::kExiting);
    context_ = Context::kNone;
    return;
  }
  if (IsFailureMessage(text)) {
    AddStop(std::string(text));
    context_ = Context::kFailure;
    return;
  }
  if (StartsWith(text, text::kCommandEcho)) {
    context_ = Context::kConsole;
    return;
  }
  if (context_ == Context::kConsole && StartsWith(text, "         ")) return;
  if (context_ == Context::kConsole &&
      text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789, ") == text.npos) {
    return;  // the HELP list of setting names
  }
  if (context_ == Context::kFailure && !r_.stops.empty() && r_.stops.back().detail.empty()) {
    r_.stops.back().detail = std::string(text);
    context_ = Context::kNone;
    return;
  }
  ++r_.unknownLines;
  context_ = Context::kNone;
}

void LogReader::ConfigLine(std::string_view text) {
  size_t blank = text.find(' ');
  if (blank == std::string_view::npos || blank == 0) return;
  std::string key = UpperAscii(text.substr(0, blank));
  std::string value = UpperAscii(text.substr(blank + 1));
  if (key == "PORTA") {
    portA_ = value;
    portAKnown_ = true;
  } else if (key == "MYCALL") {
    myCall_ = std::string(TrimBlanks(value));
  } else if (StartsWith(key, "MYALIAS") && !value.empty()) {
    aliases_.push_back(std::string(TrimBlanks(value)));
  } else if (key == "UIFLOOD") {
    flood_ = std::string(TrimBlanks(value));
  } else if (key == "UITRACE") {
    trace_ = std::string(TrimBlanks(value));
  }
}

std::string LogReader::Classify(std::string_view entry) const {
  std::string_view bare = entry;
  if (!bare.empty() && bare.back() == '*') bare.remove_suffix(1);
  const auto split = SplitSsid(bare);
  const std::string_view call = split.first;
  const int ssid = split.second;
  if (!myCall_.empty() && bare == myCall_) return "own call";
  for (const std::string& alias : aliases_) {
    if (bare == alias) return "alias";
  }
  // A flood or trace alias followed by nothing or one digit (WIDE, WIDE2), hop count in the
  // SSID; SSID 8 to 15 picks a directional path.
  auto named = [&](const std::string& alias, std::string_view fallback) {
    std::string_view a = alias.empty() ? fallback : std::string_view(alias);
    if (!StartsWith(call, a)) return false;
    return call.size() == a.size() || (call.size() == a.size() + 1 && Digit(call.back()));
  };
  bool flood = named(flood_, "WIDE");
  bool trace = named(trace_, "TRACE");
  if (flood || trace) {
    if (ssid >= 8) return "directional";
    if (ssid == 0) return flood ? "flood, no hops left" : "trace, no hops left";
    return flood ? "flood" : "trace";
  }
  return "other call";
}

void LogReader::Identify(std::string_view text) {
  ++r_.identifications;
  Identification id;
  id.time = now_;
  // "/ 4.1/ 0/15:30": one figure per reported sub-port, then the hours and minutes.
  size_t pos = 0;
  while (pos < text.size() && text[pos] == '/') {
    size_t next = text.find('/', pos + 1);
    std::string_view item = text.substr(pos + 1, next == text.npos ? text.npos : next - pos - 1);
    if (next == text.npos) break;  // the time
    std::string number(TrimBlanks(item));
    char* end = nullptr;
    double v = std::strtod(number.c_str(), &end);
    id.figures.push_back(end != number.c_str() ? v : 0);
    pos = next;
  }
  // The sub-port of each position, from the PORTA the log echoed, by the identification's
  // own rule.
  std::vector<int> subPorts;
  for (int p = 0; p < 16; ++p) {
    if (ax25::ReportsOn(portA_, p)) subPorts.push_back(p);
  }
  bool fromConfig = portAKnown_ && subPorts.size() == id.figures.size();
  if (!fromConfig) {
    subPorts.clear();
    for (size_t i = 0; i < id.figures.size(); ++i) subPorts.push_back(static_cast<int>(i));
  }
  if (subPorts.size() > r_.subPorts.size() || fromConfig) {
    r_.subPorts = subPorts;
    r_.subPortsFromConfig = fromConfig;
  }
  r_.loads.push_back(std::move(id));
  while (r_.loads.size() > limits_.identifications) {
    r_.loads.pop_front();
    ++r_.loadsDropped;
  }
}

void LogReader::AddStop(std::string how) {
  ++r_.stopsSeen;
  runOpen_ = false;
  Stop s;
  s.time = now_;
  s.timeKnown = r_.haveTime;
  s.how = std::move(how);
  r_.stops.push_back(std::move(s));
  if (r_.stops.size() > limits_.stops) r_.stops.erase(r_.stops.begin());
}

void LogReader::CloseHeard() {
  if (!heard_) return;
  Heard h = std::move(*heard_);
  heard_.reset();
  bool repeated = h.copies > 0;
  bool held = HeldBack(h, repeated, r_.notReconstructed);
  CountHeard(h, repeated, held);
}

void LogReader::AddToSummary(Report& r, const Heard& h, bool repeated, bool held) const {
  ++r.heard;
  if (repeated) ++r.repeated;
  if (held) ++r.heldAsDuplicate;
  r.copiesSent += h.copies;
  // A frame heard before the log's first time counts in the first hour.
  Seconds when = h.timeKnown ? h.time : r.first;
  if (h.timeKnown || r.haveTime) {
    HourBucket& b = r.hours[when - ((when % kHour) + kHour) % kHour];
    (repeated ? b.repeated : b.notRepeated) += 1;
    while (r.hours.size() > limits_.hours) {
      r.hours.erase(r.hours.begin());
      ++r.hoursDropped;
    }
  }
}

void LogReader::AddToRows(StationRow& row, PathRow& path, const Heard& h, bool repeated,
                          bool held) const {
  ++row.heard;
  if (repeated) ++row.repeated;
  if (h.timeKnown) {
    row.lastHeard = h.time;
    row.lastHeardKnown = true;
  }
  if (std::find(row.paths.begin(), row.paths.end(), h.entry) == row.paths.end()) {
    if (row.paths.size() < limits_.pathsPerStation) {
      row.paths.push_back(h.entry);
    } else {
      ++row.morePaths;
    }
  }
  ++path.heard;
  if (repeated) ++path.repeated;
  if (held) ++path.heldAsDuplicate;
}

bool LogReader::HeldBack(const Heard& h, bool repeated, uint64_t& notReconstructed) const {
  if (repeated || !wouldRepeat_) return false;
  ax25::Tnc2Result frame = ax25::FrameFromTnc2Text(Utf8ToCp437(h.text));
  if (frame.error) {
    ++notReconstructed;
    return false;
  }
  return wouldRepeat_(frame.frame);
}

void LogReader::CountHeard(const Heard& h, bool repeated, bool held) {
  AddToSummary(r_, h, repeated, held);
  if (!h.timeKnown && !r_.haveTime) (repeated ? pendingRepeated_ : pendingNotRepeated_) += 1;

  auto st = stations_.find(h.source);
  if (st == stations_.end()) {
    if (stations_.size() >= limits_.stations && !stationAge_.empty()) {
      stations_.erase(stationAge_.front());
      stationAge_.pop_front();
      ++r_.stationsEvicted;
    }
    stationAge_.push_back(h.source);
    StationState fresh;
    fresh.row.call = h.source;
    fresh.age = std::prev(stationAge_.end());
    st = stations_.emplace(h.source, std::move(fresh)).first;
  } else {
    stationAge_.splice(stationAge_.end(), stationAge_, st->second.age);
  }
  auto pa = paths_.find(h.entry);
  if (pa == paths_.end()) {
    if (paths_.size() >= limits_.paths && !pathAge_.empty()) {
      paths_.erase(pathAge_.front());
      pathAge_.pop_front();
      ++r_.pathsEvicted;
    }
    pathAge_.push_back(h.entry);
    PathState fresh;
    fresh.row.entry = h.entry;
    fresh.row.kind = h.kind;
    fresh.age = std::prev(pathAge_.end());
    pa = paths_.emplace(h.entry, std::move(fresh)).first;
  } else {
    pathAge_.splice(pathAge_.end(), pathAge_, pa->second.age);
  }
  AddToRows(st->second.row, pa->second.row, h, repeated, held);
}

void LogReader::Flush() {
  CloseHeard();
  if (context_ != Context::kConfig) context_ = Context::kNone;
}

Report LogReader::Snapshot() const {
  Report out = r_;
  for (const auto& [call, s] : stations_) out.stations.push_back(s.row);
  for (const auto& [entry, p] : paths_) out.paths.push_back(p.row);
  // A frame whose copies may still follow is shown as far as its lines go: the station
  // writes them in one pass, so this is seldom more than a moment early.
  if (heard_) {
    bool repeated = heard_->copies > 0;
    bool held = HeldBack(*heard_, repeated, out.notReconstructed);
    AddToSummary(out, *heard_, repeated, held);
    auto st = std::find_if(out.stations.begin(), out.stations.end(),
                           [&](const StationRow& row) { return row.call == heard_->source; });
    if (st == out.stations.end()) {
      out.stations.push_back(StationRow{});
      st = std::prev(out.stations.end());
      st->call = heard_->source;
    }
    auto pa = std::find_if(out.paths.begin(), out.paths.end(),
                           [&](const PathRow& row) { return row.entry == heard_->entry; });
    if (pa == out.paths.end()) {
      out.paths.push_back(PathRow{});
      pa = std::prev(out.paths.end());
      pa->entry = heard_->entry;
      pa->kind = heard_->kind;
    }
    AddToRows(*st, *pa, *heard_, repeated, held);
  }
  std::sort(out.stations.begin(), out.stations.end(), [](const auto& a, const auto& b) {
    return a.heard != b.heard ? a.heard > b.heard : a.call < b.call;
  });
  std::sort(out.paths.begin(), out.paths.end(), [](const auto& a, const auto& b) {
    return a.heard != b.heard ? a.heard > b.heard : a.entry < b.entry;
  });
  return out;
}

}  // namespace skyrelay::report
