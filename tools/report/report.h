// The figures of the report page, gathered from the station's logs: its event log (JSON
// Lines) or its line-mode console log (plain, or journal lines as journalctl -o short-iso
// prints them). Each frame heard counts by the station's own decision: the event log records
// it, and a console log's frames are judged by the heard-frame decision on the --config file.
// Memory stays bounded whatever the log holds.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/decision.h"
#include "ax25/heard_frame.h"
#include "ax25/tnc2_text.h"
#include "link/link_port.h"
#include "tools/report/reasons.h"
#include "util/bytes.h"

namespace skyrelay::report {

class Judge;

// A time as seconds on one scale: days * 86400 + seconds of the day. Plain logs carry no
// date; their days count from the first line (day 0) unless a start date is given. Event
// logs and journal lines count from 1970-01-01.
using Seconds = int64_t;

struct Limits {
  size_t stations = 500;        // station table; the least recently heard is evicted
  size_t paths = 200;           // paths table; the least recently asked is evicted
  size_t pathsPerStation = 4;   // distinct paths kept per station
  size_t viaPerStation = 4;     // distinct digipeaters kept per station
  size_t hours = 24 * 400;      // traffic buckets; the oldest hour is dropped
  size_t minutes = 24 * 60;     // traffic per minute, for short periods; the oldest dropped
  size_t identifications = 20000;  // load-figure points; the oldest is dropped
  size_t stops = 200;           // stops listed; the oldest is dropped
  size_t recent = 50;           // the last frames listed
  size_t marks = 500;           // start-ups, stops and link changes marked; the oldest dropped
  size_t holds = 256;           // viscous holds waiting for their end; the oldest given up
};

// How a frame reached the station: from its source straight, or through a digipeater that
// repeated it before (the path walk found repeated entries).
enum class Hearing { kUnknown, kDirect, kViaDigipeater };

// One frame heard, with what the station decided.
struct FrameSeen {
  Seconds time = 0;
  bool timeKnown = false;
  char port = 0;       // 'A' or 'B'; 0 when the log does not say (a console log)
  int subPort = -1;    // -1 when not known
  std::string text;    // the monitor text, as the station's bytes
  std::string source;  // the source call, as the station's bytes
  // The decision: from the event log, or the judge on a console log's frame. Without a
  // judge a console log only shows whether copies went out: `judged` is false, the verdict
  // kSent or kNotRepeated and the reason kNone.
  app::Verdict verdict = app::Verdict::kNotRepeated;
  app::Reason reason = app::Reason::kNone;
  int number = 0;
  bool judged = false;
  std::string entry;   // the first path entry not yet repeated, decoded; "" when none
  // Why the path walk found no entry: kNoPath, kPathUsed or kCutShort; else kNone.
  app::Reason noEntry = app::Reason::kNone;
  uint64_t copies = 0;
  Hearing hearing = Hearing::kUnknown;
  std::string via;     // kViaDigipeater: the last digipeater that repeated it
  // The viscous delay. A frame held (verdict kDelayed when heard) is waiting until the log
  // shows its hold's end; then its verdict and reason become the hold end's. `holdKey` ties
  // the held frame, the copies heard meanwhile and its end together: the DuplicateKey of the
  // frame heard, set for frames held, dropping a held one, and ending a hold.
  HoldState hold = HoldState::kNotHeld;
  Bytes holdKey;
  bool endsHold = false;  // a console log's open "DELAYED:" frame (Open)
  uint64_t serial = 0;    // which frame heard it is, from 1 (set by the tally)
};

// The source, the first path entry not yet repeated (or why there is none), and whether the
// frame came direct or (by its path's repeated entries) through which digipeater, read from
// the frame's view (the station's own path walk).
void DescribeFrame(const ax25::HeardFrame& frame, FrameSeen& f);
void DescribeFrame(std::string_view frame, FrameSeen& f);

// The decision's words on the page, from the table of reasons.h: "sent", "held back", "not
// repeated", "not a UI frame", "waiting out the viscous delay"; "own call", "alias 2",
// "flood", "trace", "direction 1", "path used up", ..., what became of a held frame that was
// not sent, and "unknown (needs --config)" for a frame not judged.
std::string VerdictLabel(const FrameSeen& frame);
std::string ReasonLabel(const FrameSeen& frame);

struct StationRow {
  std::string call;
  uint64_t heard = 0;
  uint64_t repeated = 0;
  uint64_t direct = 0;
  uint64_t viaDigipeater = 0;
  Seconds lastHeard = 0;
  bool lastHeardKnown = false;
  std::vector<std::string> paths;  // distinct, first asked first, at most pathsPerStation
  uint64_t morePaths = 0;          // frames whose path was not kept in `paths`
  std::vector<std::string> via;    // distinct digipeaters heard through, at most viaPerStation
};

struct PathRow {
  std::string entry;  // the first entry not yet repeated ("WIDE2-2"), or "(no path)", ...
  std::string kind;   // the reason label: "flood", "own call", "not ours", ...
  uint64_t heard = 0;
  uint64_t repeated = 0;
  uint64_t heldAsDuplicate = 0;
};

struct HourBucket {
  uint64_t repeated = 0;
  uint64_t notRepeated = 0;
};

// The iGate's decisions as the event log records them: frames heard, by whether they went up
// to APRS-IS and why not; packets from APRS-IS judged for RF, by whether they were sent and
// why (or why not). Keyed by the catalogue's labels.
struct IgateFigures {
  bool seen = false;  // the log holds a decision of an iGate
  uint64_t gated = 0;
  std::map<std::string, uint64_t> notGated;
  uint64_t sentToRf = 0;
  std::map<std::string, uint64_t> sentToRfWhy;
  std::map<std::string, uint64_t> notSentToRf;
};
// Counts one decision: a heard frame's (`down` false) or a server packet's.
void CountGate(IgateFigures& figures, igate::Reason reason, bool down);

struct Identification {
  Seconds time = 0;
  std::vector<double> figures;  // one per reported sub-port, in order
};

struct Stop {
  Seconds time = 0;
  bool timeKnown = false;
  std::string how;      // "EXITING SKYRELAY", "SKYRELAY terminating", a failure message, ...
  std::string detail;   // the failure's second line, when there is one
};

// A link's mode as a link row shows it: "KISS", "TNC", "closed".
std::string LinkModeLabel(link::LinkMode mode);

// One link as the last start-up opened it, and what happened to it since.
struct LinkRow {
  bool known = false;
  char letter = 'A';
  std::string mode;     // "KISS", "TNC", "closed"
  int com = 0;          // 0 when closed or not known
  int baud = 0;         // 0 when not known
  bool up = true;       // false after a "link lost" until it is back
  std::string detail;   // why it was lost, where it came back from
  uint64_t losses = 0;         // over the whole log, every run
  uint64_t framesDropped = 0;  // by its transmit queue, over the whole log
};

// A row for each link of the settings, lettered, nothing known yet.
std::vector<LinkRow> LinkRows();
// The row of the link lettered `letter`; a letter no link has counts to the first.
LinkRow& RowOf(std::vector<LinkRow>& links, char letter);

// A moment the traffic chart marks.
struct Mark {
  enum class Kind { kStart, kStop, kLinkLost, kLinkBack };
  Kind kind = Kind::kStart;
  Seconds time = 0;
  bool timeKnown = false;
  char port = 0;        // the link's letter, for kLinkLost and kLinkBack
  std::string detail;   // a stop's words, a link's detail
};

// The station as the log shows it.
struct StationInfo {
  std::string call;     // MYCALL, "" when the log does not say
  std::string version;  // "SKYRELAY(11)"
  std::string release;  // "1.0.0 git 1a2b3c4" (event log only)
  bool startKnown = false;
  Seconds started = 0;  // the last start-up
  bool running = false; // no stop since the last start-up
  Seconds until = 0;    // the stop's time, or the last time in the log while running
};

// Everything the page and the JSON show.
struct Report {
  bool eventLog = false;  // read from the event log
  bool haveTime = false;
  bool datedLog = false;  // times carry a real date (event log, journal lines, a start date)
  Seconds first = 0;
  Seconds last = 0;

  uint64_t lines = 0;
  uint64_t unknownLines = 0;
  uint64_t otherProgramLines = 0;  // journal lines of other programs, journal markers
  uint64_t otherVersionRecords = 0;  // event records of a format version not known here

  StationInfo station;
  // One row per link the settings name, in their order.
  std::vector<LinkRow> links = LinkRows();
  // A console log without the settings: the links are lettered in the order they opened,
  // which is A then B only when both are open.
  bool linkLettersGuessed = false;
  uint64_t consoleLinesLost = 0;
  uint64_t eventsLost = 0;

  uint64_t heard = 0;               // UI frames heard: what the console shows and counts
  uint64_t repeated = 0;            // verdict "sent"
  uint64_t notUi = 0;               // heard but not UI frames (event log only)
  uint64_t copiesSent = 0;          // copies of repeated frames
  bool duplicatesKnown = false;     // every frame was judged (event log, or --config)
  uint64_t heldAsDuplicate = 0;
  uint64_t notJudged = 0;           // console-log frames the judge could not look at
  uint64_t disagreed = 0;           // copies went out of a frame --config does not repeat
  std::map<std::string, uint64_t> notRepeatedWhy;  // reason label -> frames
  IgateFigures igate;
  uint64_t direct = 0;
  uint64_t viaDigipeater = 0;
  uint64_t identifications = 0;
  // The station's own beacons and telemetry (event log only): frames sent on RF, lines sent
  // to APRS-IS, and lines not sent, by the word of why not.
  uint64_t beaconsRf = 0;
  uint64_t telemetryRf = 0;
  uint64_t beaconsInternet = 0;
  uint64_t telemetryInternet = 0;
  std::map<std::string, uint64_t> internetNotSent;
  uint64_t startUps = 0;
  std::vector<Stop> stops;          // the newest `Limits::stops`
  uint64_t stopsSeen = 0;

  std::map<Seconds, HourBucket> hours;    // key: the hour's start
  uint64_t hoursDropped = 0;
  std::map<Seconds, HourBucket> minutes;  // key: the minute's start
  uint64_t minutesDropped = 0;
  std::vector<int> subPorts;            // the sub-port of each figure position
  bool subPortsFromConfig = false;      // from the mask the log gives
  std::deque<Identification> loads;
  uint64_t loadsDropped = 0;
  std::deque<Mark> marks;  // the newest `Limits::marks`, in the log's order
  uint64_t marksDropped = 0;

  std::deque<FrameSeen> recent;      // the last `Limits::recent` frames, oldest first
  std::vector<StationRow> stations;  // most frames heard first
  uint64_t stationsEvicted = 0;
  std::vector<PathRow> paths;        // most frames heard first
  uint64_t pathsEvicted = 0;
  Limits limits;
};

// The figures as the readers find them: every reader of a log adds to one Tally.
class Tally {
  struct StationState;
  struct PathState;

 public:
  explicit Tally(Limits limits = Limits());

  // The station and path rows frames of one source and one path entry were last counted
  // into, kept by a caller that counts many such frames (all from one address field), so
  // that the next one goes to its rows without looking them up. Rows stay where they are
  // until one is evicted, which makes every Rows look its rows up afresh.
  class Rows {
   private:
    friend class Tally;
    uint64_t evictions = ~uint64_t{0};  // the tally's evictions when these were found
    StationState* station = nullptr;
    PathState* path = nullptr;
    // What adding the frame's path entry to the station's distinct paths answered, and
    // whether its digipeater was offered to the station's list: both lists only grow, and
    // a list that is full stays full, so the same item gets the same answer until the
    // station's row is evicted.
    bool pathKept = false;
    bool viaOffered = false;
  };

  Report& report() { return r_; }
  // The log reached time `t` (the first such time starts the period).
  void SetTime(Seconds t);
  Seconds now() const { return now_; }
  // A frame heard (at its own time when known, else now).
  void Frame(const FrameSeen& frame);
  // The same for a frame the caller writes into NextFrame() (whatever it held before) and
  // then counts with FrameInPlace(), with no copy between.
  FrameSeen& NextFrame();
  // `rows` (may be null), given only with frames of one source, path entry, hearing and
  // digipeater, saves looking their rows up.
  void FrameInPlace(Rows* rows = nullptr);
  // The end of the viscous hold of the frame held with `frame.holdKey`: sent, or held back, or
  // not repeated by `frame.reason`. Its frame, counted when it was heard, now counts by this
  // verdict everywhere. A hold whose start is not in the log is left out.
  void HoldEnded(const FrameSeen& frame);
  // A start-up; the stop of a run still open is counted first, and the holds of the run
  // before, which can no longer end, count as never sent.
  void StartUp(bool timeKnown);
  void AddStop(Stop stop);
  // A link lost or back (`port` 'A' or 'B').
  void LinkChanged(char port, bool up, std::string detail, bool timeKnown);
  // The console log's start-up is timed by its first clock line after it.
  void TimeStartUp(Seconds t);
  void Identify(Identification id, std::vector<int> subPorts, bool fromConfig);

  // The figures so far, `open` (a frame whose lines may still follow) counted as it stands.
  Report Snapshot(const std::optional<FrameSeen>& open = std::nullopt) const;

 private:
  struct Aged {
    uint64_t lastUse = 0;
  };
  struct StationState : Aged {
    StationRow row;
  };
  struct PathState : Aged {
    PathRow row;
  };
  // The bucket a frame was last counted into, to count the next one of the same hour or
  // minute without a search. A copy of the tally starts without it (it points into the
  // original's map).
  struct LastBucket {
    Seconds key = 0;
    HourBucket* bucket = nullptr;
    LastBucket() = default;
    LastBucket(const LastBucket&) {}
    LastBucket& operator=(const LastBucket&) {
      bucket = nullptr;
      return *this;
    }
    // Counts a frame of time `when` when it falls in this bucket of `unit` seconds: one
    // kept is never older than everything kept, and nothing new is added.
    bool Counts(Seconds when, Seconds unit, bool repeated) {
      if (!bucket || when < key || when - key >= unit) return false;
      (repeated ? bucket->repeated : bucket->notRepeated) += 1;
      return true;
    }
  };
  // The frames not repeated by why, counted by the label's code and folded into
  // `notRepeatedWhy` in the snapshot: held back, delayed, not judged, then each reason with
  // its number 0-15. Other numbers are counted in the map straight away.
  static constexpr size_t kWhyFixed = kOutcomeCount;  // outcomes first, by Outcome
  static constexpr size_t kWhyCodes = kWhyFixed + app::kReasonCount * 16;
  static std::optional<size_t> WhyCode(const FrameSeen& f);
  static std::string WhyLabel(size_t code);
  void CountWhy(const FrameSeen& f, int sign = 1);
  // A frame waiting out the viscous delay, as the tally keeps it until its hold ends.
  struct PendingHold {
    FrameSeen frame;  // as counted: what its end changes
  };
  // The counts a frame's verdict makes (repeated or why not, copies, held back, its traffic
  // bucket, its station's and path's repeated and held back), added (`sign` 1) or taken
  // back (-1): a held frame's end takes back what it counted as and adds what it became.
  void CountVerdict(Report& r, const FrameSeen& f, int sign);
  // The held frame `pending` became `now`: counted so everywhere, the recent list included.
  void Resolve(const FrameSeen& pending, const FrameSeen& now);
  // Every hold still waiting counts as never sent: the station stopped before it ended.
  void HoldsStopped();
  void AddMark(Mark mark);
  // Counts a UI frame standing in the free slot, which then joins the recent list.
  void Counted(FrameSeen& f, Rows* rows);
  void Count(Report& r, const FrameSeen& f);
  void AddToBuckets(std::map<Seconds, HourBucket>& buckets, uint64_t& dropped, LastBucket& last,
                    Seconds when, Seconds unit, bool repeated, size_t limit);

  Limits limits_;
  Report r_;
  std::array<uint64_t, kWhyCodes> why_{};
  LastBucket lastHour_, lastMinute_;
  // The last `Limits::recent` frames in a ring of one slot more: `free_` is the slot the
  // next frame is written into; the frames kept follow it, oldest first (`kept_` of them).
  std::vector<FrameSeen> recent_;
  size_t free_ = 0;
  size_t kept_ = 0;
  Seconds now_ = 0;
  uint64_t use_ = 0;
  uint64_t evictions_ = 0;  // station and path rows evicted: a Rows found before is stale
  // Frames heard before the log's first time, counted into its first hour then.
  HourBucket pending_;
  uint64_t serial_ = 0;
  std::deque<PendingHold> holds_;  // in order of holding, at most `Limits::holds`
  std::unordered_map<std::string, StationState> stations_;
  struct EntryHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
  };
  std::unordered_map<std::string, PathState, EntryHash, std::equal_to<>> paths_;
};

// Reads the console log's lines one at a time (each without its line end).
class LogReader {
 public:
  // `judge` (may be null) decides on each frame heard; it must outlive the reader.
  explicit LogReader(Tally& tally, const Judge* judge = nullptr,
                     std::optional<Seconds> startDate = std::nullopt);

  // One line of the log as it was written (UTF-8, code page 437 glyphs for frame bytes).
  void AddLine(std::string_view line);
  // Ends the log: a frame still open is counted. Lines may follow (a followed log).
  void Flush();
  // The frame whose lines may still follow, as it stands.
  std::optional<FrameSeen> Open() const;

 private:
  struct Heard {
    std::string text;  // monitor text after " IN:" (or "DELAYED:"), as the station's bytes
    Seconds time = 0;
    bool timeKnown = false;
    uint64_t copies = 0;
    // What a line of the decision after the frame said it became (the viscous delay, a rate
    // limit): the station's own words, which no judging of the settings can know.
    std::optional<std::pair<app::Verdict, app::Reason>> told;
    bool endsHold = false;  // "DELAYED:": the end of the frame's viscous hold
    // The APRS-IS link as the console had said it when the frame was heard; absent when the
    // log has not said (it began after the station's start).
    std::optional<app::InternetLink> internet;
  };
  // The frames' heads (FEND, command byte, addresses, 03 F0) by the text of their addresses,
  // with what DescribeFrame found in the first frame of that head: a busy channel hears the
  // same few hundred address fields over and over. Everything DescribeFrame reads lies in
  // the head (the path walk ends at the end bit the last address carries, and no address
  // byte can be 03, so the first 03 F0 pair is the head's), so every frame of one head is
  // described alike. Bounded: it starts afresh when full.
  static constexpr size_t kHeadsKept = 4096;
  struct Head {
    ax25::Tnc2Result encoded;
    bool described = false;
    FrameSeen seen;  // source, entry, noEntry, hearing, via and subPort of its frames
    Tally::Rows rows;  // where its frames are counted
  };
  // Address fields are some tens of bytes: hashed eight bytes at a time, the last eight
  // (overlapping the ones before) ending it.
  struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const {
      constexpr uint64_t kMix = 0x9E3779B97F4A7C15u;
      uint64_t h = s.size() * kMix;
      auto add = [&h](uint64_t word) {
        h = (h ^ word) * kMix;
        h ^= h >> 29;
      };
      if (s.size() < 8) {
        uint64_t word = 0;
        for (size_t i = 0; i < s.size(); ++i) {
          word |= uint64_t{static_cast<uint8_t>(s[i])} << (8 * i);
        }
        add(word);
        return h;
      }
      uint64_t word;
      for (size_t i = 0; i + 8 < s.size(); i += 8) {
        std::memcpy(&word, s.data() + i, 8);
        add(word);
      }
      std::memcpy(&word, s.data() + s.size() - 8, 8);
      add(word);
      return h;
    }
  };
  struct Heads {
    std::unordered_map<std::string, Head, TextHash, std::equal_to<>> byText;
    Bytes frame;  // the frame last built from a head, its buffer reused
  };
  enum class Context { kNone, kConfig, kHeard, kTracker, kTrackerField, kIdentify, kOwnFrame,
                       kConsole, kFailure };

  // A line that may be the journal's (a journal line or marker).
  void JournalOrStationLine(std::string_view line);
  void StationLine(std::string_view text);
  // The lines that are neither a frame's nor empty: start-ups, settings, identifications,
  // stops, ...
  void OtherStationLine(std::string_view text);
  void SetTime(Seconds t);
  // Opens the frame of a " IN:" or "DELAYED:" line's monitor text.
  void OpenHeard(std::string_view monitor, bool endsHold);
  void CloseHeard();
  // The frame `h` stands for, with the station's decision when there is a judge, in `f`,
  // whose text the caller has set to the text of `h`; the tally rows of its head, when the
  // text is a frame's.
  Tally::Rows* Describe(const Heard& h, FrameSeen& f) const;
  void ConfigLine(std::string_view text);
  void Identify(std::string_view text);
  void AddStop(std::string how);
  void OpenedLink(std::string_view text);

  Tally& tally_;
  Report& r_;
  const Judge* judge_;
  Context context_ = Context::kNone;
  std::optional<Heard> heard_;
  Heard spare_;       // a closed frame's buffers, for the next one
  mutable Heads heads_;
  bool journal_ = false;  // times come from journal stamps, not the station's clock
  bool startPending_ = false;  // a start-up seen before any time: the next time is its time
  // Clock of the plain log.
  Seconds day_ = 0;
  int lastSecondOfDay_ = -1;
  // What the log's configuration echo said.
  std::string portA_ = "2";
  bool portAKnown_ = false;
  int linksOpened_ = 0;
  // The APRS-IS link as the station's console lines have said it: down from each start-up,
  // then as each change says; absent before the log has said.
  std::optional<app::InternetLink> internet_;
};

// Reads the event log's records one line at a time (skyrelay-events(5)).
class EventReader {
 public:
  explicit EventReader(Tally& tally);
  ~EventReader();
  void AddLine(std::string_view line);

 private:
  struct Scratch;  // what one record is read into, reused from line to line
  template <typename Record>
  void Take(const Record& record);

  Tally& tally_;
  Report& r_;
  std::unique_ptr<Scratch> scratch_;
};

// A log of either kind: its first line that is not empty says which (an event record
// starts with "{").
class AnyLogReader {
 public:
  explicit AnyLogReader(const Judge* judge = nullptr,
                        std::optional<Seconds> startDate = std::nullopt,
                        Limits limits = Limits());
  void AddLine(std::string_view line);
  void Flush();
  Report Snapshot() const;

 private:
  enum class Kind { kUndecided, kConsole, kEvents };
  // The kind of log the first line that is not empty tells; false while undecided.
  bool Decide(std::string_view line);
  Tally tally_;
  LogReader console_;
  EventReader events_;
  Kind kind_ = Kind::kUndecided;
};

}  // namespace skyrelay::report
