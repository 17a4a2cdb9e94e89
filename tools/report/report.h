// The station's line-mode log read into the figures of the report page: frames heard and
// repeated, identifications, start-ups and stops, traffic per hour, the load figures the
// station reports, the stations heard and the paths they asked for. Plain logs (times from
// the station's own clock lines) and journal lines (journalctl -o short-iso) alike; memory
// stays bounded whatever the log holds.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace skyrelay::report {

// "Would the station repeat this heard frame?", given its KissFrame bytes. Built from the
// station's own repeat rules and SKYRELAY.INI; without one the report cannot tell a frame
// held back as a duplicate from one the rules decline.
using RepeatPredicate = std::function<bool(std::string_view kissFrame)>;

// A time as seconds on one scale: days * 86400 + seconds of the day. Plain logs carry no
// date; their days count from the first line (day 0) unless a start date is given.
using Seconds = int64_t;

struct Limits {
  size_t stations = 500;        // station table; the least recently heard is evicted
  size_t paths = 200;           // paths table; the least recently asked is evicted
  size_t pathsPerStation = 4;   // distinct paths kept per station
  size_t hours = 24 * 400;      // traffic buckets; the oldest hour is dropped
  size_t identifications = 20000;  // load-figure points; the oldest is dropped
  size_t stops = 200;           // stops listed; the oldest is dropped
};

struct StationRow {
  std::string call;
  uint64_t heard = 0;
  uint64_t repeated = 0;
  Seconds lastHeard = 0;
  bool lastHeardKnown = false;
  std::vector<std::string> paths;  // distinct, first asked first, at most pathsPerStation
  uint64_t morePaths = 0;          // frames whose path was not kept in `paths`
};

struct PathRow {
  std::string entry;  // the first entry not yet repeated, as heard ("WIDE2-2", "(direct)")
  std::string kind;   // "own call", "alias", "flood", "trace", "directional", ...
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

// Everything the page and the JSON show.
struct Report {
  bool haveTime = false;
  bool datedLog = false;  // times carry a real date (journal lines, or a start date given)
  Seconds first = 0;
  Seconds last = 0;

  uint64_t lines = 0;
  uint64_t unknownLines = 0;
  uint64_t otherProgramLines = 0;  // journal lines of other programs, journal markers
  uint64_t heard = 0;
  uint64_t repeated = 0;
  uint64_t copiesSent = 0;          // OUTA/OUTB/SERA/SERB lines of repeated frames
  bool duplicatesKnown = false;     // a repeat predicate was given
  uint64_t heldAsDuplicate = 0;
  uint64_t notReconstructed = 0;    // not repeated, and the text gave no frame to ask about
  uint64_t identifications = 0;
  uint64_t startUps = 0;
  std::vector<Stop> stops;          // the newest `Limits::stops`
  uint64_t stopsSeen = 0;

  std::map<Seconds, HourBucket> hours;  // key: the hour's start
  uint64_t hoursDropped = 0;
  std::vector<int> subPorts;            // the sub-port of each figure position
  bool subPortsFromConfig = false;      // from the PORTA line the log echoes
  std::deque<Identification> loads;
  uint64_t loadsDropped = 0;

  std::vector<StationRow> stations;  // most frames heard first
  uint64_t stationsEvicted = 0;
  std::vector<PathRow> paths;        // most frames heard first
  uint64_t pathsEvicted = 0;
  Limits limits;
};

// Reads log lines one at a time (each without its line end) and keeps the figures.
class LogReader {
 public:
  explicit LogReader(RepeatPredicate wouldRepeat = nullptr, Limits limits = Limits(),
                     std::optional<Seconds> startDate = std::nullopt);

  // One line of the log as it was written (UTF-8, code page 437 glyphs for frame bytes).
  void AddLine(std::string_view line);
  // Ends the log: a frame still open is counted. Lines may follow (a followed log).
  void Flush();
  // The figures so far, the frame still open counted as far as its lines go.
  Report Snapshot() const;

 private:
  struct Heard {
    std::string text;  // monitor text after " IN:"
    std::string source;
    std::string entry;
    std::string kind;
    Seconds time = 0;
    bool timeKnown = false;
    uint64_t copies = 0;
  };
  struct StationState {
    StationRow row;
    std::list<std::string>::iterator age;
  };
  struct PathState {
    PathRow row;
    std::list<std::string>::iterator age;
  };
  enum class Context { kNone, kConfig, kHeard, kTracker, kTrackerField, kIdentify, kOwnFrame,
                       kConsole, kFailure };

  void StationLine(std::string_view text);
  void SetTime(Seconds t);
  void CloseHeard();
  void CountHeard(const Heard& h, bool repeated, bool held);
  void AddToSummary(Report& r, const Heard& h, bool repeated, bool held) const;
  void AddToRows(StationRow& row, PathRow& path, const Heard& h, bool repeated,
                 bool held) const;
  bool HeldBack(const Heard& h, bool repeated, uint64_t& notReconstructed) const;
  void ConfigLine(std::string_view text);
  void Identify(std::string_view text);
  void AddStop(std::string how);
  std::string Classify(std::string_view entry) const;

  RepeatPredicate wouldRepeat_;
  Limits limits_;
  Report r_;
  Context context_ = Context::kNone;
  std::optional<Heard> heard_;
  bool runOpen_ = false;  // a start-up seen and no stop since
  bool journal_ = false;  // times come from journal stamps, not the station's clock
  // Clock of the plain log.
  Seconds day_ = 0;
  int lastSecondOfDay_ = -1;
  Seconds now_ = 0;
  uint64_t pendingRepeated_ = 0;
  uint64_t pendingNotRepeated_ = 0;
  // What the log's configuration echo said.
  std::string portA_ = "2";
  bool portAKnown_ = false;
  std::string myCall_;
  std::vector<std::string> aliases_;
  std::string flood_;
  std::string trace_;

  std::unordered_map<std::string, StationState> stations_;
  std::list<std::string> stationAge_;  // least recently heard first
  std::unordered_map<std::string, PathState> paths_;
  std::list<std::string> pathAge_;
};

}  // namespace skyrelay::report
