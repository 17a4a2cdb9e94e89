#include "tools/report/report.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ax25/tnc2_text.h"
#include "tools/report/render.h"

namespace skyrelay::report {
namespace {

std::string ReadFixture(const std::string& name) {
  std::ifstream in(std::string(REPORT_TESTDATA) + "/" + name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Feeds a log as the program does: split at LF, a last piece without one kept.
Report Read(const std::string& log, RepeatPredicate wouldRepeat = nullptr,
            Limits limits = Limits()) {
  LogReader reader(std::move(wouldRepeat), limits);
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
  Report r = Read(ReadFixture("plain.log"));
  const StationRow* bb = FindStation(r, "KD0BB");
  ASSERT_NE(bb, nullptr);
  EXPECT_EQ(bb->heard, 4u);  // two frames, each repeated once and heard back once
  EXPECT_EQ(bb->repeated, 2u);
  EXPECT_EQ(FormatTime(bb->lastHeard, false), "day 1 07:25:52");
  EXPECT_EQ(bb->paths, (std::vector<std::string>{"WIDE2-2", "WIDE2-1"}));

  struct PathCase {
    std::string entry, kind;
    uint64_t heard, repeated;
  };
  const PathCase paths[] = {
      {"WIDE2-2", "flood", 3, 3},       {"WIDE2-1", "flood", 2, 0},
      {"WIDE1-1", "flood", 2, 2},       {"N0CALL-10", "own call", 2, 2},
      {"RELAY", "alias", 1, 1},         {"TRACE3-3", "trace", 1, 1},
      {"WIDE-8", "directional", 1, 1},  {"WIDE3-1", "flood", 2, 2},
      {"(used up)", "used up", 1, 0},   {"(direct)", "direct", 1, 0},
      {"OTHER-3", "other call", 1, 0},  {"WIDE2", "flood, no hops left", 1, 1},
  };
  for (const auto& p : paths) {
    SCOPED_TRACE(p.entry);
    const PathRow* row = FindPath(r, p.entry);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->kind, p.kind);
    EXPECT_EQ(row->heard, p.heard);
    EXPECT_EQ(row->repeated, p.repeated);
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

TEST(LogReader, CountsHeldBackDuplicatesWithTheRepeatPredicate) {
  // The fake rules repeat every frame whose first unused entry is WIDE2-1, and record what
  // they were asked.
  const Bytes wide21 = ax25::FrameFromTnc2Text("A>B,WIDE2-1/0:").frame.substr(16, 7);
  std::vector<Bytes> asked;
  auto fake = [&](std::string_view frame) {
    asked.emplace_back(frame);
    return frame.find(wide21) != std::string_view::npos;
  };
  Report r = Read(ReadFixture("plain.log"), fake);
  EXPECT_TRUE(r.duplicatesKnown);
  EXPECT_EQ(r.heldAsDuplicate, 2u);
  EXPECT_EQ(FindPath(r, "WIDE2-1")->heldAsDuplicate, 2u);
  EXPECT_EQ(FindPath(r, "WIDE2-2")->heldAsDuplicate, 0u);
  // Only frames that were not repeated are asked about, as the bytes the text stands for.
  ASSERT_EQ(asked.size(), r.heard - r.repeated);
  EXPECT_EQ(asked[0],
            ax25::FrameFromTnc2Text(
                "KD0BB>APDW16,W1XYZ-3*,WIDE2-1/0:!4903.01N/07201.75W-Home station WIDE2-2 #1")
                .frame);

  Report without = Read(ReadFixture("plain.log"));
  EXPECT_FALSE(without.duplicatesKnown);
  EXPECT_EQ(without.heldAsDuplicate, 0u);
}

TEST(LogReader, GlyphsInFramesAreAskedAboutAsTheirBytes) {
  std::vector<Bytes> asked;
  auto fake = [&](std::string_view frame) {
    asked.emplace_back(frame);
    return false;
  };
  // U+263A is the glyph of byte 0x01, U+00E9 that of 0x82.
  Read("07:00:00 \n IN:KD0ZZ>APRS/0:caf\xC3\xA9 \xE2\x98\xBA\n", fake);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].substr(asked[0].size() - 7), "caf\x82 \x01\xC0" + std::string());
}

TEST(LogReader, TablesStayBoundedAndSaySo) {
  Limits limits;
  limits.stations = 3;
  limits.paths = 2;
  limits.hours = 2;
  limits.identifications = 2;
  std::string log;
  for (int i = 0; i < 10; ++i) {
    char line[96];
    std::snprintf(line, sizeof line, "%02d:00:00 \n IN:ST%d>APRS,PATH%d/0:x\n", i, i, i);
    log += line;
    log += "IDENTIFYING/ 1/00:00\n";
  }
  Report r = Read(log, nullptr, limits);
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

TEST(LogReader, SnapshotShowsTheFrameStillOpen) {
  // While following a log the last frame's lines may be all there is for a while.
  LogReader reader;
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

}  // namespace
}  // namespace skyrelay::report
