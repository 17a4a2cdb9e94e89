#include "tools/report/report.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/report/judge.h"
#include "tools/report/render.h"
#include "tools/report/text.h"
#include "util/failure_text.h"

namespace skyrelay::report {
namespace {

std::string ReadFixture(const std::string& name) {
  std::ifstream in(std::string(REPORT_TESTDATA) + "/" + name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Feeds a log as the program does: split at LF, a last piece without one kept.
Report Read(const std::string& log, const Judge* judge = nullptr, Limits limits = Limits()) {
  AnyLogReader reader(judge, std::nullopt, limits);
  size_t start = 0;
  while (start < log.size()) {
    size_t end = log.find('\n', start);
    if (end == std::string::npos) end = log.size();
    reader.AddLine(std::string_view(log).substr(start, end - start));
    start = end + 1;
  }
  reader.Flush();
  return reader.Snapshot();
}

const StationRow* FindStation(const Report& r, const std::string& call) {
  for (const auto& s : r.stations) {
    if (s.call == call) return &s;
  }
  return nullptr;
}

// The SKYRELAY.INI a console log echoes at start-up (its lines as read, each after five
// blanks, up to "SETTING CALLSIGN"), as the file it was.
std::string EchoedIni(const std::string& log) {
  std::string ini;
  size_t at = log.find("READING SKYRELAY.INI FILE\n");
  if (at == std::string::npos) return ini;
  at = log.find('\n', at) + 1;
  while (at < log.size() && log.compare(at, 5, "     ") == 0) {
    size_t end = log.find('\n', at);
    ini += log.substr(at + 5, end - at - 5) + "\r\n";
    at = end + 1;
  }
  return ini;
}

const FrameSeen* FindFrame(const Report& r, const std::string& text) {
  for (const auto& f : r.recent) {
    if (f.text == text) return &f;
  }
  return nullptr;
}

const PathRow* FindPath(const Report& r, const std::string& entry) {
  for (const auto& p : r.paths) {
    if (p.entry == entry) return &p;
  }
  return nullptr;
}

struct FixtureCase {
  std::string file;
  uint64_t heard, repeated, identifications, startUps, stopsSeen, unknown, other;
  std::string first, last;  // the period, as the page writes it
};

TEST(LogReader, SummaryOfEachKindOfLog) {
  const FixtureCase cases[] = {
      // A whole run of the station in line mode: start-up, frames, identifications, F10.
      {"plain.log", 18, 13, 4, 1, 1, 0, 0, "day 1 07:25:21", "day 1 07:25:54"},
      // A run killed without a stop line, then a run stopped with END.
      {"restart.log", 8, 6, 2, 2, 2, 0, 0, "day 1 07:34:52", "day 1 07:35:09"},
      // Journal lines over two days, other programs' lines, a failure with its detail.
      {"journal.log", 5, 4, 1, 2, 2, 0, 4, "2026-12-24 07:34:59", "2026-12-25 00:00:06"},
      // Cut in the middle of a frame line, without a line end.
      {"cut.log", 4, 2, 1, 1, 0, 0, 0, "day 1 07:25:21", "day 1 07:25:27"},
      // Random bytes, broken lines and an over-long line among real ones.
      // (the log starts inside the configuration echo, whose lines are not understood then).
      {"garbage.log", 1, 1, 1, 1, 0, 7, 0, "day 1 07:25:21", "day 1 07:25:21"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    Report r = Read(ReadFixture(c.file));
    EXPECT_EQ(r.heard, c.heard);
    EXPECT_EQ(r.repeated, c.repeated);
    EXPECT_EQ(r.identifications, c.identifications);
    EXPECT_EQ(r.startUps, c.startUps);
    EXPECT_EQ(r.stopsSeen, c.stopsSeen);
    EXPECT_EQ(r.unknownLines, c.unknown);
    EXPECT_EQ(r.otherProgramLines, c.other);
    ASSERT_TRUE(r.haveTime);
    EXPECT_EQ(FormatTime(r.first, r.datedLog), c.first);
    EXPECT_EQ(FormatTime(r.last, r.datedLog), c.last);
    // The chart holds every frame heard.
    uint64_t charted = 0;
    for (const auto& [hour, b] : r.hours) charted += b.repeated + b.notRepeated;
    EXPECT_EQ(charted, r.heard);
  }
}

TEST(LogReader, StationsPathsAndLoadsOfAPlainLog) {
  const std::string log = ReadFixture("plain.log");
  Judge judge(EchoedIni(log));
  ASSERT_FALSE(judge.failure());
  Report r = Read(log, &judge);
  const StationRow* bb = FindStation(r, "KD0BB");
  ASSERT_NE(bb, nullptr);
  EXPECT_EQ(bb->heard, 4u);  // two frames, each repeated once and heard back once
  EXPECT_EQ(bb->repeated, 2u);
  // Heard first-hand twice, and twice back through W1XYZ-3.
  EXPECT_EQ(bb->direct, 2u);
  EXPECT_EQ(bb->viaDigipeater, 2u);
  EXPECT_EQ(bb->via, std::vector<std::string>{"W1XYZ-3"});
  EXPECT_EQ(FormatTime(bb->lastHeard, false), "day 1 07:25:52");
  EXPECT_EQ(bb->paths, (std::vector<std::string>{"WIDE2-2", "WIDE2-1"}));

  // The kind of each entry is the rule the station's decision names.
  struct PathCase {
    std::string entry, kind;
    uint64_t heard, repeated, held;
  };
  const PathCase paths[] = {
      {"WIDE2-2", "flood", 3, 3, 0},           {"WIDE2-1", "flood", 2, 0, 2},
      {"WIDE1-1", "flood", 2, 2, 0},           {"N0CALL-10", "own call", 2, 2, 0},
      {"RELAY", "alias 1", 1, 1, 0},           {"TRACE3-3", "trace", 1, 1, 0},
      {"WIDE-8", "direction 1", 1, 1, 0},      {"WIDE3-1", "flood", 2, 2, 0},
      {"(used up)", "path used up", 1, 0, 0},  {"(no path)", "no digipeater path", 1, 0, 0},
      {"OTHER-3", "not ours", 1, 0, 0},        {"WIDE2", "flood", 1, 1, 0},
  };
  for (const auto& p : paths) {
    SCOPED_TRACE(p.entry);
    const PathRow* row = FindPath(r, p.entry);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->kind, p.kind);
    EXPECT_EQ(row->heard, p.heard);
    EXPECT_EQ(row->repeated, p.repeated);
    EXPECT_EQ(row->heldAsDuplicate, p.held);
  }

  // PORTA 2: every sub-port is reported, sub-port 0 first.
  ASSERT_EQ(r.loads.size(), 4u);
  EXPECT_TRUE(r.subPortsFromConfig);
  EXPECT_EQ(r.subPorts.size(), 16u);
  EXPECT_EQ(r.loads[0].figures.size(), 16u);
  EXPECT_DOUBLE_EQ(r.loads[0].figures[0], 23);
  EXPECT_DOUBLE_EQ(r.loads[1].figures[0], 87.2);
  EXPECT_DOUBLE_EQ(r.loads[1].figures[1], 0);
  EXPECT_EQ(FormatTime(r.loads[3].time, false), "day 1 07:25:51");
  ASSERT_EQ(r.stops.size(), 1u);
  EXPECT_EQ(r.stops[0].how, "EXITING SKYRELAY");

  // The station, its link and its run, as the log shows them.
  EXPECT_EQ(r.station.call, "N0CALL-10");
  EXPECT_EQ(r.station.version, "SKYRELAY(11)");
  EXPECT_TRUE(r.station.startKnown);
  EXPECT_FALSE(r.station.running);
  EXPECT_EQ(r.station.until - r.station.started, 33);  // 07:25:21 to the stop at 07:25:54
  EXPECT_TRUE(r.links[0].known);
  EXPECT_EQ(r.links[0].mode, "KISS");
  EXPECT_EQ(r.links[0].com, 1);
  EXPECT_FALSE(r.links[1].known);
  EXPECT_FALSE(r.linkLettersGuessed);
  // Without the settings the one link that opened is lettered A, and the page says it guessed.
  Report without = Read(log);
  EXPECT_EQ(without.links[0].com, 1);
  EXPECT_TRUE(without.linkLettersGuessed);
  EXPECT_NE(RenderHtml(without).find("lettered in the order the links opened"), std::string::npos);
}

TEST(LogReader, StopsOfRestartsAndFailures) {
  Report restart = Read(ReadFixture("restart.log"));
  ASSERT_EQ(restart.stops.size(), 2u);
  EXPECT_EQ(restart.stops[0].how, "no stop line before the next start-up");
  EXPECT_EQ(restart.stops[1].how, "SKYRELAY terminating");

  Report journal = Read(ReadFixture("journal.log"));
  ASSERT_EQ(journal.stops.size(), 2u);
  EXPECT_EQ(journal.stops[1].how, "Device I/O error");
  EXPECT_EQ(journal.stops[1].detail, "COM1: Input/output error");
  EXPECT_EQ(FormatTime(journal.stops[1].time, true), "2026-12-25 00:00:06");
  // The journal's stamps, not the station's clock, place the frames: two days, two hours.
  ASSERT_EQ(journal.hours.size(), 2u);
  EXPECT_EQ(FormatTime(journal.hours.begin()->first, true), "2026-12-24 07:00:00");
  EXPECT_EQ(FormatTime(journal.hours.rbegin()->first, true), "2026-12-25 00:00:00");
}

// Every failure message the station writes ends the run in the report, with its detail
// from the line after it; an encoding failure has its key and value in the message itself.
TEST(LogReader, EveryFailureOfTheStationIsAStop) {
  for (std::string_view message : text::kFailureMessages) {
    SCOPED_TRACE(message);
    Report r = Read("07:00:00 \n" + std::string(message) + "\nCOM1: why\n");
    ASSERT_EQ(r.stops.size(), 1u);
    EXPECT_EQ(r.stops[0].how, message);
    EXPECT_EQ(r.stops[0].detail, "COM1: why");
    EXPECT_EQ(r.unknownLines, 0u);
  }
  const std::string encoding =
      std::string(text::kCannotEncode) + "MYCALL value N0CALL-300: SSID out of range";
  Report r = Read(encoding + "\n");
  ASSERT_EQ(r.stops.size(), 1u);
  EXPECT_EQ(r.stops[0].how, encoding);
  EXPECT_EQ(r.stops[0].detail, "");
  // A line that only resembles one is no stop.
  for (const char* line : {"File not found.", "device unavailable", "Cannot encode"}) {
    SCOPED_TRACE(line);
    EXPECT_TRUE(Read(std::string(line) + "\n").stops.empty());
  }
}

TEST(LogReader, WhyFramesWereNotRepeatedNeedsTheStationsSettings) {
  const std::string log = ReadFixture("plain.log");
  Judge judge(EchoedIni(log));
  Report r = Read(log, &judge);
  EXPECT_TRUE(r.duplicatesKnown);
  EXPECT_EQ(r.heldAsDuplicate, 2u);
  EXPECT_EQ(r.notRepeatedWhy, (std::map<std::string, uint64_t>{{"held back as a duplicate", 2},
                                                               {"path used up", 1},
                                                               {"no digipeater path", 1},
                                                               {"not ours", 1}}));
  EXPECT_EQ(r.notJudged + r.disagreed, 0u);
  const FrameSeen* held = FindFrame(
      r, "KD0BB>APDW16,W1XYZ-3*,WIDE2-1/0:!4903.01N/07201.75W-Home station WIDE2-2 #1");
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(VerdictLabel(*held), "held back");
  EXPECT_EQ(ReasonLabel(*held), "flood");

  // Without the settings the log tells only whether copies went out.
  Report without = Read(log);
  EXPECT_FALSE(without.duplicatesKnown);
  EXPECT_EQ(without.heldAsDuplicate, 0u);
  EXPECT_EQ(without.notRepeatedWhy,
            (std::map<std::string, uint64_t>{{"unknown (needs --config)", 5}}));
  ASSERT_NE(FindPath(without, "WIDE2-2"), nullptr);
  EXPECT_EQ(FindPath(without, "WIDE2-2")->kind, "unknown (needs --config)");

  // Settings that do not repeat what the log shows sent: said, and the log's word taken.
  Judge other("MYCALL OTHER\r\nUIFLOOD XX\r\nUITRACE YY\r\nCOMPORTA 1\r\nPORTA 2\r\n");
  Report wrong = Read(log, &other);
  EXPECT_GT(wrong.disagreed, 0u);
  EXPECT_EQ(wrong.repeated, r.repeated);
}

TEST(LogReader, GlyphsInFramesAreTheStationsBytes) {
  // U+263A is the glyph of byte 0x01, U+00E9 that of 0x82.
  Report r = Read("07:00:00 \n IN:KD0ZZ>APRS/0:caf\xC3\xA9 \xE2\x98\xBA\n");
  ASSERT_EQ(r.recent.size(), 1u);
  EXPECT_EQ(r.recent[0].text, "KD0ZZ>APRS/0:caf\x82 \x01");
  EXPECT_EQ(r.recent[0].hearing, Hearing::kDirect);
  // A glyph, a control character or DEL anywhere in a long text, at the ends of the blocks
  // plain runs are tested in: each is the byte it stands for, or "?" when it is no glyph.
  const std::string plain = "KD0ZZ>APRS/0:0123456789abcdefghijklmnopqrstuvwxyz";
  for (size_t at : {13u, 14u, 15u, 16u, 17u, 31u, 32u, 48u}) {
    struct Case {
      std::string log, bytes;
    };
    for (const Case& c : {Case{"\xC3\xA9", "\x82"}, Case{"\x7F", "?"}, Case{"\x1B", "?"},
                          Case{"\xE2\x98\xBA", "\x01"}}) {
      std::string log = plain, bytes = plain;
      log.insert(std::min(at, log.size()), c.log);
      bytes.insert(std::min(at, bytes.size()), c.bytes);
      SCOPED_TRACE(log);
      Report longText = Read("07:00:00 \n IN:" + log + "\n");
      ASSERT_EQ(longText.recent.size(), 1u);
      EXPECT_EQ(longText.recent[0].text, bytes);
    }
  }
}

TEST(LogReader, LinkDropsAndLostConsoleLines) {
  Report r = Read(
      "07:00:00 PORT A: 3 FRAMES DROPPED, LINK NOT TAKING DATA\n"
      "07:00:01 PORT B: 1 FRAME DROPPED, LINK NOT TAKING DATA\n"
      "07:00:02 PORT A: 2 FRAMES DROPPED, LINK NOT TAKING DATA\n"
      "CONSOLE: 4 LINES LOST\n");
  EXPECT_EQ(r.links[0].framesDropped, 5u);
  EXPECT_EQ(r.links[1].framesDropped, 1u);
  EXPECT_EQ(r.consoleLinesLost, 4u);
  EXPECT_EQ(r.unknownLines, 0u);
}

TEST(LogReader, TablesStayBoundedAndSaySo) {
  Limits limits;
  limits.stations = 3;
  limits.paths = 2;
  limits.hours = 2;
  limits.identifications = 2;
  limits.recent = 4;
  std::string log;
  for (int i = 0; i < 10; ++i) {
    char line[96];
    std::snprintf(line, sizeof line, "%02d:00:00 \n IN:ST%d>APRS,PATH%d/0:x\n", i, i, i);
    log += line;
    log += "IDENTIFYING/ 1/00:00\n";
  }
  Report r = Read(log, nullptr, limits);
  ASSERT_EQ(r.recent.size(), 4u);
  EXPECT_EQ(r.recent.back().source, "ST9");
  EXPECT_EQ(r.heard, 10u);
  ASSERT_EQ(r.stations.size(), 3u);
  EXPECT_EQ(r.stationsEvicted, 7u);
  EXPECT_NE(FindStation(r, "ST9"), nullptr);  // the newest stay
  EXPECT_EQ(FindStation(r, "ST0"), nullptr);
  EXPECT_EQ(r.paths.size(), 2u);
  EXPECT_EQ(r.pathsEvicted, 8u);
  EXPECT_EQ(r.hours.size(), 2u);
  EXPECT_EQ(r.hoursDropped, 8u);
  EXPECT_EQ(r.loads.size(), 2u);
  EXPECT_EQ(r.loadsDropped, 8u);
  std::string page = RenderHtml(r);
  EXPECT_NE(page.find("7 evicted so far"), std::string::npos);
}

TEST(LogReader, FramesOfOneAddressFieldCountAfreshOnceTheirRowsAreEvicted) {
  // Frames of one address field heard again after their station's row and their path's row
  // were evicted count into new rows, whose lists of paths and digipeaters start empty.
  Limits limits;
  limits.stations = 2;
  limits.paths = 2;
  limits.pathsPerStation = 1;
  limits.viaPerStation = 1;
  Report r = Read(
      "07:00:00 \n"
      " IN:AA>APRS,P1/0:x\n"
      " IN:AA>APRS,P2/0:x\n"      // not kept: AA's one path is P1
      " IN:AA>APRS,P2/0:x\n"
      " IN:AA>APRS,D1*,P1/0:x\n"  // through D1, kept
      " IN:AA>APRS,D2*,P1/0:x\n"  // through D2: not kept, the list is full
      " IN:BB>APRS,P1/0:x\n"
      " IN:CC>APRS,P3/0:x\n"      // evicts AA and the path P2
      " IN:AA>APRS,P2/0:x\n"      // a new row for AA (BB goes), P2 again (P1 goes)
      " IN:AA>APRS,D2*,P1/0:x\n",  // its path not kept now, its digipeater kept (P3 goes)
      nullptr, limits);
  EXPECT_EQ(r.heard, 9u);
  EXPECT_EQ(r.stationsEvicted, 2u);
  EXPECT_EQ(r.pathsEvicted, 3u);
  ASSERT_EQ(r.stations.size(), 2u);
  const StationRow* aa = FindStation(r, "AA");
  ASSERT_NE(aa, nullptr);
  EXPECT_EQ(aa->heard, 2u);
  EXPECT_EQ(aa->direct, 1u);
  EXPECT_EQ(aa->viaDigipeater, 1u);
  EXPECT_EQ(aa->paths, std::vector<std::string>{"P2"});
  EXPECT_EQ(aa->morePaths, 1u);
  EXPECT_EQ(aa->via, std::vector<std::string>{"D2"});
  ASSERT_NE(FindStation(r, "CC"), nullptr);
  EXPECT_EQ(FindStation(r, "CC")->heard, 1u);
  ASSERT_EQ(r.paths.size(), 2u);
  ASSERT_NE(FindPath(r, "P1"), nullptr);
  EXPECT_EQ(FindPath(r, "P1")->heard, 1u);
  ASSERT_NE(FindPath(r, "P2"), nullptr);
  EXPECT_EQ(FindPath(r, "P2")->heard, 1u);
}

TEST(LogReader, SnapshotShowsTheFrameStillOpen) {
  // While following a log the last frame's lines may be all there is for a while.
  AnyLogReader reader;
  reader.AddLine("07:00:00 ");
  reader.AddLine(" IN:KD0AA>APRS,WIDE2-2/0:x");
  Report heard = reader.Snapshot();
  EXPECT_EQ(heard.heard, 1u);
  EXPECT_EQ(heard.repeated, 0u);
  ASSERT_NE(FindStation(heard, "KD0AA"), nullptr);
  reader.AddLine("OUTA:KD0AA>APRS,OWN*,WIDE2-1/0:x");
  Report repeated = reader.Snapshot();
  EXPECT_EQ(repeated.repeated, 1u);
  EXPECT_EQ(FindPath(repeated, "WIDE2-2")->repeated, 1u);
  reader.Flush();
  Report closed = reader.Snapshot();
  EXPECT_EQ(closed.heard, 1u);
  EXPECT_EQ(closed.repeated, 1u);
  EXPECT_EQ(FindStation(closed, "KD0AA")->heard, 1u);
}

TEST(LogReader, StopLinesAreTheStationsOwn) {
  // A stop before the first tick has no clock in front; the words inside a frame or a
  // console answer are no stop.
  Report r = Read(
      " SKYRELAY(11) initalized - Press <F10> to exit\n"
      " EXITING SKYRELAY\n"
      "READING SKYRELAY.INI FILE\n"
      "07:00:00 \n"
      " IN:A>APRS/0:we are EXITING SKYRELAY\n"
      "07:00:01 command:X\n"
      "         EH?\n"
      "07:00:02 EXITING SKYRELAY\n");
  EXPECT_EQ(r.startUps, 2u);
  EXPECT_EQ(r.heard, 1u);
  EXPECT_EQ(r.unknownLines, 0u);
  ASSERT_EQ(r.stops.size(), 2u);
  EXPECT_FALSE(r.stops[0].timeKnown);
  EXPECT_EQ(FormatTime(r.stops[1].time, false), "day 1 07:00:02");
}

TEST(LogReader, PlainClockRunsThroughMidnight) {
  Report r = Read("23:59:59 \n IN:A>B/0:x\n00:00:01 \n IN:C>D/0:y\n");
  EXPECT_EQ(FormatTime(r.first, false), "day 1 23:59:59");
  EXPECT_EQ(FormatTime(r.last, false), "day 2 00:00:01");
  EXPECT_EQ(r.hours.size(), 2u);
}

// The texts of `page` between each `open` and the next `close` after it, in order.
std::vector<std::string> Between(const std::string& page, const std::string& open,
                                 const std::string& close) {
  std::vector<std::string> found;
  for (size_t at = page.find(open); at != std::string::npos; at = page.find(open, at + 1)) {
    const size_t from = at + open.size();
    found.push_back(page.substr(from, page.find(close, from) - from));
  }
  return found;
}

size_t CountOf(const std::string& text, const std::string& needle) {
  return Between(text, needle, "").size();
}

// Two runs of the real station with VISCOUS 3 on a KISS TCP link (make-viscous-logs wrote
// both logs): run one holds a frame and sends it when the hold ends, holds one that a fill-in
// digipeater is heard repeating (dropped), hears one for another station, loses its link and
// gets it back, is quiet for six minutes, then holds and sends one more; run two holds and
// sends one. Its event log, and its console log with the station's settings, add up alike.
TEST(LogReader, ViscousHoldsLinkLossAndAQuietSpellOverTwoRuns) {
  const std::string console = ReadFixture("viscous.log");
  Judge judge(EchoedIni(console));
  ASSERT_FALSE(judge.failure());
  struct Source {
    const char* name;
    Report r;
    std::string day;  // how the page writes the day
  };
  const Source sources[] = {{"event log", Read(ReadFixture("viscous-events.jsonl")), "2027-01-04"},
                            {"console log", Read(console, &judge), "day 1"}};
  for (const Source& s : sources) {
    SCOPED_TRACE(s.name);
    const Report& r = s.r;
    EXPECT_EQ(r.unknownLines, 0u);
    EXPECT_EQ(r.heard, 6u);
    EXPECT_EQ(r.repeated, 3u);
    EXPECT_EQ(r.copiesSent, 3u);
    EXPECT_EQ(r.heldAsDuplicate, 0u);
    EXPECT_EQ(r.startUps, 2u);
    EXPECT_EQ(r.stopsSeen, 2u);
    EXPECT_EQ(r.notRepeatedWhy,
              (std::map<std::string, uint64_t>{
                  {"held, then dropped: repeated by another digipeater", 1},
                  {"heard repeated during the viscous delay", 1},
                  {"not ours", 1}}));
    // The link lost in the first run is counted after the second started.
    EXPECT_EQ(r.links[0].losses, 1u);
    EXPECT_TRUE(r.links[0].up);

    const std::pair<std::string, std::string> frames[] = {
        {"sent", "viscous delay"},
        {"not repeated", "held, then dropped: repeated by another digipeater"},
        {"not repeated", "heard repeated during the viscous delay"},
        {"not repeated", "not ours"},
        {"sent", "viscous delay"},
        {"sent", "viscous delay"},
    };
    ASSERT_EQ(r.recent.size(), std::size(frames));
    for (size_t i = 0; i < r.recent.size(); ++i) {
      SCOPED_TRACE(r.recent[i].text);
      EXPECT_EQ(VerdictLabel(r.recent[i]), frames[i].first);
      EXPECT_EQ(ReasonLabel(r.recent[i]), frames[i].second);
    }
    const StationRow* src1 = FindStation(r, "SRC1");
    ASSERT_NE(src1, nullptr);
    EXPECT_EQ(src1->repeated, 2u);
    ASSERT_NE(FindPath(r, "WIDE2-2"), nullptr);
    EXPECT_EQ(FindPath(r, "WIDE2-2")->repeated, 1u);

    // The hour and the minutes: every minute of the period, the quiet ones as 0.
    const std::string json = RenderJson(r);
    EXPECT_NE(json.find("\"hours\": [{\"hour\": \"" + s.day +
                        " 12:00:00\", \"repeated\": 3, \"notRepeated\": 3}]"),
              std::string::npos)
        << json;
    std::vector<std::string> minutes = Between(json, "{\"minute\": \"" + s.day + " ", "}");
    const std::vector<std::string> expected = {
        "12:29:00\", \"repeated\": 1, \"notRepeated\": 3",
        "12:30:00\", \"repeated\": 0, \"notRepeated\": 0",
        "12:31:00\", \"repeated\": 0, \"notRepeated\": 0",
        "12:32:00\", \"repeated\": 0, \"notRepeated\": 0",
        "12:33:00\", \"repeated\": 0, \"notRepeated\": 0",
        "12:34:00\", \"repeated\": 0, \"notRepeated\": 0",
        "12:35:00\", \"repeated\": 1, \"notRepeated\": 0",
        "12:36:00\", \"repeated\": 1, \"notRepeated\": 0"};
    EXPECT_EQ(minutes, expected);
    const std::string marks = json.substr(json.find("\"marks\": "));
    EXPECT_EQ(Between(marks.substr(0, marks.find("\n")), "\"kind\": \"", "\""),
              (std::vector<std::string>{"start", "link-lost", "link-back", "stop", "start",
                                        "stop"}));

    // The chart: a bar pair per minute with its label, the quiet minutes empty, and the
    // starts, stops and the link's loss and return marked.
    const std::string page = RenderHtml(r);
    EXPECT_EQ(Between(page, "class=\"bucket-label\"", "</text>").size(), 8u);
    std::vector<std::string> labels;
    for (const std::string& label : Between(page, "class=\"bucket-label\"", "</text>")) {
      labels.push_back(label.substr(label.rfind('>') + 1));
    }
    EXPECT_EQ(labels, (std::vector<std::string>{"12:29", "12:30", "12:31", "12:32", "12:33",
                                                "12:34", "12:35", "12:36"}));
    std::vector<std::string> repeatedBars, otherBars;
    for (const std::string& bar : Between(page, "class=\"bar repeated\"", ">")) {
      repeatedBars.push_back(bar.substr(bar.find("data-count=")));
    }
    for (const std::string& bar : Between(page, "class=\"bar not-repeated\"", ">")) {
      otherBars.push_back(bar.substr(bar.find("data-count=")));
    }
    EXPECT_EQ(repeatedBars,
              (std::vector<std::string>{"data-count=\"1\"", "data-count=\"0\"", "data-count=\"0\"",
                                        "data-count=\"0\"", "data-count=\"0\"", "data-count=\"0\"",
                                        "data-count=\"1\"", "data-count=\"1\""}));
    EXPECT_EQ(otherBars,
              (std::vector<std::string>{"data-count=\"3\"", "data-count=\"0\"", "data-count=\"0\"",
                                        "data-count=\"0\"", "data-count=\"0\"", "data-count=\"0\"",
                                        "data-count=\"0\"", "data-count=\"0\""}));
    EXPECT_EQ(Between(page, "data-mark=\"", "\""),
              (std::vector<std::string>{"start", "link-lost", "link-back", "stop", "start",
                                        "stop"}));
    EXPECT_NE(page.find("<title>port A lost " + s.day + " 12:29:5"), std::string::npos);

    // Every reason word of the station, and every outcome, has its row in the legend, and the
    // breakdown's rows are explained.
    for (size_t i = 1; i < app::kReasonCount; ++i) {
      const std::string word(app::ReasonWord(static_cast<app::Reason>(i)));
      EXPECT_EQ(CountOf(page, "<td class=\"word\">" + word + "</td>"), 1u) << word;
    }
    EXPECT_EQ(CountOf(page, "<tr class=\"reason-row\">"), app::kReasonCount - 1 + kOutcomeCount);
    for (const auto& [label, n] : r.notRepeatedWhy) {
      EXPECT_NE(page.find("data-why=\"" + label + "\">" + std::to_string(n) +
                          "</td><td class=\"n\">33.3 %</td><td class=\"note\">" +
                          HtmlEscape(MeaningOfLabel(label)) + "</td>"),
                std::string::npos)
          << label;
      EXPECT_FALSE(MeaningOfLabel(label).empty()) << label;
    }
  }
}

}  // namespace
}  // namespace skyrelay::report
