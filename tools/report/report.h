// The figures of the report page, gathered from the station's logs: its event log (JSON
// Lines) or its line-mode console log (plain, or journal lines as journalctl -o short-iso
// prints them). Each frame heard counts by the station's own decision: the event log records
// it, and a console log's frames are judged by the heard-frame decision on the --config file.
// Memory stays bounded whatever the log holds.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/decision.h"
#include "ax25/tnc2_text.h"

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
};

// The source, the first path entry not yet repeated (or why there is none), and whether the
// frame came direct or (by its path's repeated entries) through which digipeater, read from
// the frame's bytes by the station's own path walk.
void DescribeFrame(std::string_view frame, FrameSeen& f);

// The decision's words on the page: "sent", "held back", "not repeated", "not a UI frame";
// "own call", "alias 2", "flood", "trace", "direction 1", "path used up", ... and
// "unknown (needs --config)" for a frame not judged.
// The breakdown's label for a frame waiting out the viscous delay.
inline constexpr std::string_view kDelayedLabel = "delayed (viscous hold)";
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

// One link as the last start-up opened it, and what happened to it since.
struct LinkRow {
  bool known = false;
  char letter = 'A';
  std::string mode;     // "KISS", "TNC", "closed"
  int com = 0;          // 0 when closed or not known
  int baud = 0;         // 0 when not known
  bool up = true;       // false after a "link lost" until it is back
  std::string detail;   // why it was lost, where it came back from
  uint64_t losses = 0;
  uint64_t framesDropped = 0;  // by its transmit queue, over the whole log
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
  std::array<LinkRow, 2> links;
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
  uint64_t direct = 0;
  uint64_t viaDigipeater = 0;
  uint64_t identifications = 0;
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

  std::deque<FrameSeen> recent;      // the last `Limits::recent` frames, oldest first
  std::vector<StationRow> stations;  // most frames heard first
  uint64_t stationsEvicted = 0;
  std::vector<PathRow> paths;        // most frames heard first
  uint64_t pathsEvicted = 0;
  Limits limits;
};

// The figures as the readers find them: every reader of a log adds to one Tally.
class Tally {
 public:
  explicit Tally(Limits limits = Limits());

  Report& report() { return r_; }
  // The log reached time `t` (the first such time starts the period).
  void SetTime(Seconds t);
  Seconds now() const { return now_; }
  // A frame heard (at its own time when known, else now).
  void Frame(const FrameSeen& frame);
  // The same for a frame the caller writes into NextFrame() (whatever it held before) and
  // then counts with FrameInPlace(), with no copy between.
  FrameSeen& NextFrame();
  void FrameInPlace();
  // A frame held for the viscous delay, counted by Frame as delayed, whose hold has ended.
  void HoldEnded(const FrameSeen& frame);
  // A start-up; the stop of a run still open is counted first.
  void StartUp(bool timeKnown);
  void AddStop(Stop stop);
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
  };
  // The frames not repeated by why, counted by the label's code and folded into
  // `notRepeatedWhy` in the snapshot: held back, delayed, not judged, then each reason with
  // its number 0-15. Other numbers are counted in the map straight away.
  static constexpr size_t kWhyHeldBack = 0, kWhyDelayed = 1, kWhyNotJudged = 2, kWhyFixed = 3;
  static constexpr size_t kWhyCodes = kWhyFixed + app::kReasonCount * 16;
  static std::optional<size_t> WhyCode(const FrameSeen& f);
  static std::string WhyLabel(size_t code);
  void CountWhy(const FrameSeen& f);
  // Counts a UI frame standing in the free slot, which then joins the recent list.
  void Counted(FrameSeen& f);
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
  // Frames heard before the log's first time, counted into its first hour then.
  HourBucket pending_;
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
    std::string text;  // monitor text after " IN:", as the station's bytes
    Seconds time = 0;
    bool timeKnown = false;
    uint64_t copies = 0;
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
  };
  struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
  };
  struct Heads {
    std::unordered_map<std::string, Head, TextHash, std::equal_to<>> byText;
    Bytes frame;  // the frame last built from a head, its buffer reused
  };
  enum class Context { kNone, kConfig, kHeard, kTracker, kTrackerField, kIdentify, kOwnFrame,
                       kConsole, kFailure };

  void StationLine(std::string_view text);
  void SetTime(Seconds t);
  void CloseHeard();
  // The frame `h` stands for, with the station's decision when there is a judge, in `f`,
  // whose text the caller has set to the text of `h`.
  void Describe(const Heard& h, FrameSeen& f) const;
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
  Tally tally_;
  LogReader console_;
  EventReader events_;
  Kind kind_ = Kind::kUndecided;
};

}  // namespace skyrelay::report
