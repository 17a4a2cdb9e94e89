#include "tools/report/report.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "app/aprs_is_port.h"
#include "ax25/address.h"
#include "ax25/frame_layout.h"
#include "ax25/tnc2_text.h"
#include "config/parameter_table.h"
#include "config/station_config.h"
#include "tools/report/judge.h"
#include "link/link_port.h"
#include "link/transmit_queue.h"
#include "repeater/duplicates.h"
#include "platform/posix/console_output.h"
#include "tools/report/text.h"
#include "util/civil_date.h"
#include "util/bytes.h"
#include "util/console_text.h"
#include "util/failure_text.h"

namespace skyrelay::report {
namespace {

constexpr Seconds kDay = util::kSecondsPerDay;
// The service manager's own lines about the unit; every other program name in the station's
// journal is the station (whatever its binary is called).
constexpr std::string_view kServiceManager = "systemd";

inline bool StartsWith(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && std::memcmp(s.data(), prefix.data(), prefix.size()) == 0;
}

bool EndsWith(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

bool Digit(char c) { return c >= '0' && c <= '9'; }

// A copy sent: "OUT" or "SER", the letter of a link, then ":".
bool IsCopyLine(std::string_view s) {
  constexpr size_t kPrefix = std::string_view(text::kKissCopy).size();
  static_assert(std::string_view(text::kTextCopy).size() == kPrefix);
  return s.size() >= kPrefix + 2 && config::kLinkLetters.find(s[kPrefix]) != s.npos &&
         s[kPrefix + 1] == ':' &&
         (StartsWith(s, text::kKissCopy) || StartsWith(s, text::kTextCopy));
}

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

// What a line the decision writes after the frame heard says became of it: the channel
// protections that depend on what came before (held for the viscous delay, a copy of a frame
// held, heard repeated meanwhile, no room to hold it, a rate limit).
std::optional<std::pair<app::Verdict, app::Reason>> ToldByLine(std::string_view s) {
  using app::Reason;
  using app::Verdict;
  if (StartsWith(s, text::kViscousHeldFor)) return {{Verdict::kDelayed, Reason::kViscous}};
  if (s == text::kViscousCopyOfHeld) return {{Verdict::kHeldBack, Reason::kViscous}};
  if (s == text::kViscousHeardRepeated || s == text::kViscousCopyOfDropped) {
    return {{Verdict::kNotRepeated, Reason::kViscousDrop}};
  }
  if (s == text::kViscousNoRoom) return {{Verdict::kSent, Reason::kViscousFull}};
  if (StartsWith(s, text::kSourceRateLimit)) return {{Verdict::kNotRepeated, Reason::kSourceRate}};
  if (StartsWith(s, text::kStationRateLimit)) {
    return {{Verdict::kNotRepeated, Reason::kStationRate}};
  }
  return std::nullopt;
}

std::string_view TrimBlanks(std::string_view s) {
  size_t a = s.find_first_not_of(' ');
  if (a == std::string_view::npos) return {};
  size_t b = s.find_last_not_of(' ');
  return s.substr(a, b - a + 1);
}

// The count in a line `lineFor(count)` makes: the first run of digits in `text`, when the
// line made for it is `text`.
template <typename LineFor>
std::optional<uint64_t> CountIn(std::string_view text, LineFor&& lineFor) {
  size_t at = 0;
  while (at < text.size() && !Digit(text[at])) ++at;
  size_t end = at;
  while (end < text.size() && end - at < 19 && Digit(text[end])) ++end;
  if (end == at) return std::nullopt;
  uint64_t count = std::strtoull(std::string(text.substr(at, end - at)).c_str(), nullptr, 10);
  if (lineFor(count) != text) return std::nullopt;
  return count;
}

}  // namespace

void CountGate(IgateFigures& figures, igate::Reason reason, bool down) {
  const app::GateReasonEntry& e = app::DescribeGate(reason);
  figures.seen = true;
  const std::string label(e.label);
  if (!down) {
    if (e.gated) {
      ++figures.gated;
    } else {
      ++figures.notGated[label];
    }
  } else if (e.gated) {
    ++figures.sentToRf;
    ++figures.sentToRfWhy[label];
  } else {
    ++figures.notSentToRf[label];
  }
}

std::string LinkModeLabel(link::LinkMode mode) {
  switch (mode) {
    case link::LinkMode::kKiss:
      return "KISS";
    case link::LinkMode::kTnc:
      return "TNC";
    case link::LinkMode::kClosed:
      break;
  }
  return "closed";
}

std::vector<LinkRow> LinkRows() {
  std::vector<LinkRow> rows;
  for (char letter : config::kLinkLetters) {
    rows.emplace_back();
    rows.back().letter = letter;
  }
  return rows;
}

LinkRow& RowOf(std::vector<LinkRow>& links, char letter) {
  for (LinkRow& row : links) {
    if (row.letter == letter) return row;
  }
  return links.front();
}

LogReader::LogReader(Tally& tally, const Judge* judge, std::optional<Seconds> startDate)
    : tally_(tally), r_(tally.report()), judge_(judge) {
  r_.duplicatesKnown = judge_ != nullptr;
  if (startDate) {
    day_ = *startDate / kDay;
    r_.datedLog = true;
  }
}

void LogReader::AddLine(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  // Only a line with '-' at its start or after its year can be the journal's.
  if ((!line.empty() && line[0] == '-') || (line.size() >= 20 && line[4] == '-')) {
    JournalOrStationLine(line);
  } else {
    StationLine(line);
  }
}

[[gnu::noinline]] void LogReader::JournalOrStationLine(std::string_view line) {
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
  tally_.SetTime(t);
  if (startPending_) {
    // The station's first clock line comes with its first tick, a second after start-up.
    tally_.TimeStartUp(t);
    startPending_ = false;
  }
}

void LogReader::StationLine(std::string_view text) {
  // Most lines start with no clock: told by its first colon before the call.
  int sod = text.size() >= 8 && text[2] == ':' ? ClockAt(text) : -1;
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

  const bool inHeard = context_ == Context::kHeard || context_ == Context::kTracker;
  if (context_ == Context::kTrackerField) {
    // The line after the compression method is the tracker field itself, whatever it holds.
    context_ = Context::kHeard;
    return;
  }
  if (IsCopyLine(text)) {
    if (inHeard && heard_) ++heard_->copies;
    if (context_ != Context::kIdentify && !inHeard) context_ = Context::kOwnFrame;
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
    if (heard_ && text.size() > 10 && (text[0] == 'V' || text[0] == 'S' || text[0] == 'R')) {
      if (auto told = ToldByLine(text)) {
        heard_->told = told;
        return;
      }
    }
  }
  if (StartsWith(text, text::kHeard)) {
    OpenHeard(text.substr(std::string_view(text::kHeard).size()), false);
    return;
  }
  if (text.size() > 8 && text[0] == 'D' && StartsWith(text, text::kHoldEnded)) {
    OpenHeard(text.substr(std::string_view(text::kHoldEnded).size()), true);
    return;
  }
  CloseHeard();
  if (text.empty()) {
    if (context_ != Context::kConfig) context_ = Context::kNone;
    return;
  }
  OtherStationLine(text);
}

void LogReader::OpenHeard(std::string_view monitor, bool endsHold) {
  CloseHeard();
  if (monitor.find('>') == std::string_view::npos) {
    ++r_.unknownLines;
    context_ = Context::kNone;
    return;
  }
  heard_.emplace(std::move(spare_));
  Utf8ToCp437(monitor, heard_->text);
  heard_->time = tally_.now();
  heard_->timeKnown = r_.haveTime;
  heard_->copies = 0;
  heard_->told.reset();
  heard_->endsHold = endsHold;
  heard_->internet = internet_;
  context_ = Context::kHeard;
}

// Kept out of StationLine, which runs for every line, so that it stays small.
[[gnu::noinline]] void LogReader::OtherStationLine(std::string_view text) {
  if (StartsWith(text, text::kIdentifying)) {
    Identify(text.substr(11));
    context_ = Context::kIdentify;
    return;
  }
  if (text == text::kReadingFile) {
    tally_.StartUp(false);
    internet_ = app::InternetLink::kDown;  // the link opens down, if the station runs one
    startPending_ = true;
    portA_.assign(1, '2');  // the default PORTA (assign: GCC 12 warns falsely on = "2")
    portAKnown_ = false;
    linksOpened_ = 0;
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
    OpenedLink(text);
    context_ = Context::kConfig;
    return;
  }
  constexpr std::string_view kBanner = text::kInitialized;
  if (EndsWith(text, kBanner)) {
    if (!r_.station.running) {
      tally_.StartUp(r_.haveTime);
    }
    r_.station.version = std::string(TrimBlanks(text.substr(0, text.size() - kBanner.size())));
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
  if (text::IsFailureMessage(text)) {
    AddStop(std::string(text));
    context_ = Context::kFailure;
    return;
  }
  if (StartsWith(text, app::kInternetLineHead)) {
    // The APRS-IS link's lines: its changes followed for the judge; the others (connecting,
    // receive only, no iGate) say nothing the report shows.
    if (std::optional<app::InternetEvent::State> change = app::InternetEventStateOf(text)) {
      switch (*change) {
        case app::InternetEvent::State::kVerified:
          internet_ = app::InternetLink::kUp;
          break;
        case app::InternetEvent::State::kUp:
        case app::InternetEvent::State::kUnverified:
          internet_ = app::InternetLink::kUnverified;
          break;
        case app::InternetEvent::State::kLost:
          internet_ = app::InternetLink::kDown;
          break;
      }
    }
    context_ = Context::kNone;
    return;
  }
  // A link lost or back: the line the station writes for the port, then the detail.
  if (StartsWith(text, link::kLinkLineStart)) {
    for (const LinkRow& row : r_.links) {
      const char letter = row.letter;
      for (bool up : {false, true}) {
        const Bytes head = up ? link::LinkBackLine(letter, "") : link::LinkLostLine(letter, "");
        if (!StartsWith(text, head)) continue;
        tally_.LinkChanged(letter, up, std::string(text.substr(head.size())), r_.haveTime);
        context_ = Context::kNone;
        return;
      }
    }
  }
  // The lines of frames a link dropped and of console lines lost: the count read from the
  // line, and the line the station writes for that count must be the line.
  for (LinkRow& link : r_.links) {
    std::optional<uint64_t> n = CountIn(text, [&](uint64_t count) {
      return link::DroppedFramesLine(link.letter, count);
    });
    if (n) {
      link.framesDropped += *n;
      context_ = Context::kNone;
      return;
    }
  }
  if (std::optional<uint64_t> n = CountIn(text, [](uint64_t count) {
        std::string note = platform::posix::LostLinesNote(count);
        if (!note.empty() && note.back() == '\n') note.pop_back();
        return note;
      })) {
    r_.consoleLinesLost += *n;
    context_ = Context::kNone;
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
  if (key == config::SlotName(config::kPortA)) {
    portA_ = value;
    portAKnown_ = true;
  } else if (key == config::SlotName(config::kMyCall)) {
    r_.station.call = Utf8ToCp437(TrimBlanks(value));
  }
}

// "COMPORT 1 OPENED FOR KISS MODE": the links open in their order, and a closed one says
// nothing, so the letter is only sure with the settings at hand or when all of them opened.
void LogReader::OpenedLink(std::string_view text) {
  int com = text.size() > 8 && (text[8] == '1' || text[8] == '2') ? text[8] - '0' : 0;
  std::string mode = LinkModeLabel(text.find(text::kOpenedTnc) != text.npos ? link::LinkMode::kTnc
                                                                          : link::LinkMode::kKiss);
  const int last = static_cast<int>(r_.links.size()) - 1;
  int index = linksOpened_ < last ? linksOpened_ : last;
  if (judge_) {
    // The first open link in the settings is the first line.
    int open = 0;
    const std::vector<link::FanOutTarget>& targets = judge_->targets();
    for (size_t i = 0; i < targets.size() && i < r_.links.size(); ++i) {
      if (targets[i].mode == link::LinkMode::kClosed) continue;
      if (open++ == linksOpened_) index = static_cast<int>(i);
    }
  }
  ++linksOpened_;
  if (!judge_) r_.linkLettersGuessed = true;
  LinkRow& row = r_.links[static_cast<size_t>(index)];
  row.known = true;
  row.mode = mode;
  row.com = com;
}

void LogReader::Identify(std::string_view text) {
  Identification id;
  id.time = tally_.now();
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
  for (int p = 0; p < ax25::kSubPorts; ++p) {
    if (ax25::ReportsOn(portA_, p)) subPorts.push_back(p);
  }
  bool fromConfig = portAKnown_ && subPorts.size() == id.figures.size();
  if (!fromConfig) {
    subPorts.clear();
    for (size_t i = 0; i < id.figures.size(); ++i) subPorts.push_back(static_cast<int>(i));
  }
  tally_.Identify(std::move(id), std::move(subPorts), fromConfig);
}

void LogReader::AddStop(std::string how) {
  startPending_ = false;
  tally_.AddStop(Stop{tally_.now(), r_.haveTime, std::move(how), ""});
}

Tally::Rows* LogReader::Describe(const Heard& h, FrameSeen& f) const {
  f.time = h.time;
  f.timeKnown = h.timeKnown;
  f.port = 0;
  f.subPort = -1;
  f.copies = h.copies;
  f.verdict = h.copies > 0 ? app::Verdict::kSent : app::Verdict::kNotRepeated;
  f.reason = app::Reason::kNone;
  f.number = 0;
  f.judged = false;
  f.entry.clear();
  f.noEntry = app::Reason::kNone;
  f.hearing = Hearing::kUnknown;
  f.via.clear();
  f.holdKey.clear();
  f.endsHold = h.endsHold;
  // The frame the text stands for, as the station held it: the head its addresses encode
  // to, then the information field unchanged and FEND.
  std::string_view text = f.text;
  // The source as the text gives it, where the text is no frame.
  auto sourceOfText = [&]() -> Tally::Rows* {
    f.source.assign(f.text, 0, f.text.find('>'));
    return nullptr;
  };
  size_t colon = text.find(':');
  if (colon == std::string_view::npos) return sourceOfText();
  std::string_view head = text.substr(0, colon);
  auto known = heads_.byText.find(head);
  if (known == heads_.byText.end()) {
    if (heads_.byText.size() >= kHeadsKept) heads_.byText.clear();
    known = heads_.byText
                .emplace(std::string(head), Head{ax25::FrameHeadFromTnc2Text(head), false, {}, {}})
                .first;
  }
  Head& entryHead = known->second;
  if (entryHead.encoded.error) return sourceOfText();
  const bool judging = judge_ && !judge_->failure();
  // A frame held, one that drops a held one, and a hold's end are tied by their key.
  const bool keyed = h.endsHold || (h.told && (h.told->first == app::Verdict::kDelayed ||
                                               h.told->second == app::Reason::kViscousDrop));
  Bytes& frame = heads_.frame;
  if (judging || keyed || !entryHead.described) {
    frame.assign(entryHead.encoded.frame);
    frame.append(text.substr(colon + 1));
    frame.push_back(ax25::kFend);
  }
  // The frame parsed once, for its description and the judge alike.
  std::optional<ax25::HeardFrame> view;
  if (judging || !entryHead.described) view.emplace(frame);
  FrameSeen& described = entryHead.seen;
  if (!entryHead.described) {
    DescribeFrame(*view, described);
    described.subPort = ax25::SubPortOf(frame);
    entryHead.described = true;
  }
  f.source = described.source;  // a head always holds the source field
  f.entry = described.entry;
  f.noEntry = described.noEntry;
  f.hearing = described.hearing;
  f.via = described.via;
  f.subPort = described.subPort;
  if (keyed) f.holdKey = repeater::DuplicateKey(frame);
  if (h.told) {
    // The station's own line says what became of it.
    f.judged = true;
    f.verdict = h.told->first;
    f.reason = h.told->second;
    return &entryHead.rows;
  }
  if (h.endsHold && h.copies > 0) {
    f.judged = true;
    f.verdict = app::Verdict::kSent;
    f.reason = app::Reason::kViscous;
    return &entryHead.rows;
  }
  if (!judging) return &entryHead.rows;
  // The link's state as the log said it; a log that has not said is read from the frame
  // itself: a copy sent means the link was not up (only DIGIFALLBACK asks).
  const app::InternetLink internet =
      h.internet ? *h.internet
                 : (h.copies > 0 ? app::InternetLink::kDown : app::InternetLink::kUp);
  app::HeardDecision d = judge_->Decide(*view, internet);
  if (h.endsHold) {
    // No copy went out when the hold ended, and no rate limit was said: the same frame had
    // been sent since, unless no link sends it at all.
    f.judged = true;
    f.verdict = d.verdict == app::Verdict::kSent && d.writes.size() == d.copiesFrom
                    ? app::Verdict::kSent
                    : app::Verdict::kHeldBack;
    f.reason = app::Reason::kViscous;
    return &entryHead.rows;
  }
  const bool wouldCopy = d.verdict == app::Verdict::kSent && d.writes.size() > d.copiesFrom;
  // The settings differ.
  if (h.copies > 0 && d.verdict != app::Verdict::kSent) return &entryHead.rows;
  f.judged = true;
  f.reason = d.reason;
  f.number = d.number;
  // The rules send it and the links would carry it, yet no copy went out: the duplicate
  // filter held it back.
  f.verdict = wouldCopy && h.copies == 0 ? app::Verdict::kHeldBack : d.verdict;
  return &entryHead.rows;
}

void LogReader::CloseHeard() {
  if (!heard_) return;
  if (heard_->endsHold) {
    // No frame heard: its hold ended, and the frame held counts as that made it.
    FrameSeen end;
    end.text.swap(heard_->text);
    Describe(*heard_, end);
    heard_->text.swap(end.text);
    spare_ = std::move(*heard_);
    heard_.reset();
    tally_.HoldEnded(end);
    return;
  }
  // Described in place, in the slot the tally keeps it in.
  FrameSeen& seen = tally_.NextFrame();
  seen.text.swap(heard_->text);  // the slot's old buffer goes to the next frame heard
  Tally::Rows* rows = Describe(*heard_, seen);
  spare_ = std::move(*heard_);
  heard_.reset();
  if (judge_ && !seen.judged) {
    // Copies went out of a frame the settings do not repeat, or the text is no frame.
    ++(seen.copies > 0 ? r_.disagreed : r_.notJudged);
  }
  tally_.FrameInPlace(rows);
}

std::optional<FrameSeen> LogReader::Open() const {
  if (!heard_) return std::nullopt;
  FrameSeen f;
  f.text = heard_->text;
  Describe(*heard_, f);
  return f;
}

void LogReader::Flush() {
  CloseHeard();
  if (context_ != Context::kConfig) context_ = Context::kNone;
}

AnyLogReader::AnyLogReader(const Judge* judge, std::optional<Seconds> startDate, Limits limits)
    : tally_(limits), console_(tally_, judge, startDate), events_(tally_) {}

[[gnu::noinline]] bool AnyLogReader::Decide(std::string_view line) {
  size_t first = line.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return false;
  kind_ = line[first] == '{' ? Kind::kEvents : Kind::kConsole;
  tally_.report().eventLog = kind_ == Kind::kEvents;
  return true;
}

void AnyLogReader::AddLine(std::string_view line) {
  ++tally_.report().lines;
  if (kind_ == Kind::kUndecided && !Decide(line)) return;
  if (kind_ == Kind::kEvents) {
    events_.AddLine(line);
  } else {
    console_.AddLine(line);
  }
}

void AnyLogReader::Flush() {
  if (kind_ == Kind::kConsole) console_.Flush();
}

Report AnyLogReader::Snapshot() const {
  return tally_.Snapshot(kind_ == Kind::kConsole ? console_.Open() : std::nullopt);
}

}  // namespace skyrelay::report
