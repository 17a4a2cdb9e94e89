// The event log read back, from records the station's own writer makes: the station, its
// links and their drops, the identifications, the stops and each frame's decision; hostile
// lines are counted and skipped, and records of another format version are passed over.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/decision.h"
#include "app/event_json.h"
#include "ax25/address.h"
#include "ax25/monitor.h"
#include "config/settings.h"
#include "tests/support/frame_builder.h"
#include "tools/report/render.h"
#include "tools/report/report.h"

namespace skyrelay::report {
namespace {

using testing::KissFrame;

constexpr app::UnixMillis kAt = 1'714'564'800'000;  // 2024-05-01T12:00:00Z

Report ReadRecords(const std::vector<std::string>& records) {
  AnyLogReader reader;
  for (const std::string& record : records) {
    std::string line = record;
    if (!line.empty() && line.back() == '\n') line.pop_back();
    reader.AddLine(line);
  }
  reader.Flush();
  return reader.Snapshot();
}

// A frame heard on port A and decided on the settings `ini`, as its record.
std::string Heard(const std::string& ini, const Bytes& frame, app::UnixMillis at,
                  const repeater::DuplicateFilter& filter = repeater::DuplicateFilter()) {
  config::Settings settings = config::LoadSettings(ini);
  std::array<link::FanOutTarget, 2> targets{
      link::FanOutTarget{'A', link::LinkMode::kKiss, "2"},
      link::FanOutTarget{'B', link::LinkMode::kClosed, ""}};
  app::HeardDecision d =
      app::DecideHeardFrame(app::HeardContext{settings.config, filter, targets}, frame);
  return app::HeardRecord(
      app::FrameHeardEvent{at, config::kLinkA, 'A', ax25::HeardFrame(frame), d, d.writes.size(),
                           d.lines.size()});
}

app::StartUpEvent Start(app::UnixMillis at) {
  app::StartUpEvent start{at, "SKYRELAY(11)", {}};
  start.settings.call = "OWN-1";
  start.settings.links.push_back({'A', link::LinkMode::kKiss, 1, 9600, "2"});
  start.settings.links.push_back({'B', link::LinkMode::kTnc, 2, 1200, "TNC"});
  return start;
}

TEST(EventReader, TheStationItsLinksAndItsRun) {
  app::OwnFrameEvent::Origin id = app::OwnFrameEvent::Origin::kIdentification;
  const Bytes idFrame = KissFrame("OWN-1>APRS:ID");
  link::FanOut fanOut;
  app::OwnFrameEvent identification{kAt + 60'000, id, -1, '\0', idFrame, false, fanOut, 0, 0, {}, {},
                                    {}};
  identification.figures[0] = 1.5f;
  identification.figures[3] = 0;
  Report r = ReadRecords({
      app::StartRecord(Start(kAt), "1.0.0 git abc"),
      app::OwnFrameRecord(identification),
      app::DroppedRecord(app::FramesDroppedEvent{kAt + 61'000, config::kLinkB, 'B', 7}),
      app::DroppedRecord(app::FramesDroppedEvent{kAt + 62'000, config::kLinkB, 'B', 2}),
      app::LinkRecord(app::LinkEvent{kAt + 63'000, config::kLinkA, 'A', false, "COM1 gone"}),
      app::ConsoleLostRecord(app::ConsoleLinesLostEvent{kAt + 64'000, 12}),
      app::EventsLostRecord(kAt + 65'000, 3),
      app::StopRecord(app::StopEvent{kAt + 3'723'000, app::StopEvent::Reason::kFailure,
                                     "Device I/O error", "COM1: Input/output error"},
                       3),
  });
  EXPECT_TRUE(r.eventLog);
  EXPECT_EQ(r.unknownLines, 0u);
  EXPECT_TRUE(r.datedLog);
  EXPECT_EQ(FormatTime(r.first, true), "2024-05-01 12:00:00");
  EXPECT_EQ(r.station.call, "OWN-1");
  EXPECT_EQ(r.station.version, "SKYRELAY(11)");
  EXPECT_EQ(r.station.release, "1.0.0 git abc");
  EXPECT_EQ(r.startUps, 1u);
  EXPECT_FALSE(r.station.running);
  EXPECT_EQ(r.station.until - r.station.started, 3723);

  EXPECT_EQ(r.links[0].mode, "KISS");
  EXPECT_EQ(r.links[0].com, 1);
  EXPECT_EQ(r.links[0].baud, 9600);
  EXPECT_FALSE(r.links[0].up);
  EXPECT_EQ(r.links[0].losses, 1u);
  EXPECT_EQ(r.links[0].detail, "COM1 gone");
  EXPECT_EQ(r.links[1].mode, "TNC");
  EXPECT_TRUE(r.links[1].up);
  EXPECT_EQ(r.links[1].framesDropped, 9u);
  EXPECT_EQ(r.consoleLinesLost, 12u);
  EXPECT_EQ(r.eventsLost, 3u);

  ASSERT_EQ(r.loads.size(), 1u);
  EXPECT_EQ(r.subPorts, (std::vector<int>{0, 3}));
  EXPECT_EQ(r.loads[0].figures, (std::vector<double>{1.5, 0}));
  ASSERT_EQ(r.stops.size(), 1u);
  EXPECT_EQ(r.stops[0].how, "Device I/O error");
  EXPECT_EQ(r.stops[0].detail, "COM1: Input/output error");
  EXPECT_EQ(FormatTime(r.stops[0].time, true), "2024-05-01 13:02:03");
}

TEST(EventReader, FramesCountByTheirRecordedDecision) {
  const std::string ini = "MYCALL OWN-1\r\nUIFLOOD WIDE\r\nHOLD 30\r\nCOMPORTA 1\r\nPORTA 2\r\n";
  const Bytes flood = KissFrame("SRC>APRS,WIDE2-2:>a");
  repeater::DuplicateFilter sent(30);
  sent.Record(KissFrame("SRC>APRS,OWN-1*,WIDE2-1:>a"), kAt);
  Report r = ReadRecords({
      app::StartRecord(Start(kAt), ""),
      Heard(ini, flood, kAt + 1000),
      Heard(ini, KissFrame("SRC>APRS,DIGI*,WIDE2-1:>a"), kAt + 2000, sent),
      Heard(ini, KissFrame("NEAR>APRS:>direct"), kAt + 3000),
      Heard(ini, KissFrame("FAR>APRS,D1*,D2*:>used"), kAt + 4000),
  });
  EXPECT_EQ(r.heard, 4u);
  EXPECT_EQ(r.repeated, 1u);
  EXPECT_EQ(r.copiesSent, 1u);
  EXPECT_TRUE(r.duplicatesKnown);
  EXPECT_EQ(r.heldAsDuplicate, 1u);
  EXPECT_EQ(r.notRepeatedWhy, (std::map<std::string, uint64_t>{{"held back as a duplicate", 1},
                                                               {"no digipeater path", 1},
                                                               {"path used up", 1}}));
  struct Row {
    std::string verdict, reason, entry, via;
    Hearing hearing;
  };
  const Row rows[] = {
      {"sent", "flood", "WIDE2-2", "", Hearing::kDirect},
      {"held back", "flood", "WIDE2-1", "DIGI", Hearing::kViaDigipeater},
      {"not repeated", "no digipeater path", "", "", Hearing::kDirect},
      {"not repeated", "path used up", "", "D2", Hearing::kViaDigipeater},
  };
  ASSERT_EQ(r.recent.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(r.recent[i].text);
    EXPECT_EQ(VerdictLabel(r.recent[i]), rows[i].verdict);
    EXPECT_EQ(ReasonLabel(r.recent[i]), rows[i].reason);
    EXPECT_EQ(r.recent[i].entry, rows[i].entry);
    EXPECT_EQ(r.recent[i].hearing, rows[i].hearing);
    EXPECT_EQ(r.recent[i].via, rows[i].via);
    EXPECT_EQ(r.recent[i].port, 'A');
    EXPECT_EQ(r.recent[i].subPort, 0);
  }
  EXPECT_EQ(r.direct, 2u);
  EXPECT_EQ(r.viaDigipeater, 2u);
  EXPECT_EQ(FormatTime(r.recent[1].time, true), "2024-05-01 12:00:02");
}

TEST(EventReader, HostileAndForeignLinesAreCountedAndSkipped) {
  const std::string deep = std::string(200, '[') + std::string(200, ']');
  struct Case {
    const char* what;
    std::string line;
    uint64_t unknown, otherVersion;
  };
  const Case cases[] = {
      {"not JSON", "{\"v\":1,\"kind\":", 1, 0},
      {"nested past the bound", "{\"v\":1,\"x\":" + deep + "}", 1, 0},
      {"no version", "{\"kind\":\"heard\"}", 1, 0},
      {"a later format", "{\"v\":2,\"time\":\"2024-05-01T12:00:00.000Z\",\"kind\":\"heard\"}", 0,
       1},
      {"an unknown kind", "{\"v\":1,\"time\":\"2024-05-01T12:00:00.000Z\",\"kind\":\"x\"}", 1, 0},
      {"the APRS-IS link's record, known and passed over",
       "{\"v\":1,\"time\":\"2024-05-01T12:00:00.000Z\",\"kind\":\"igate\",\"state\":\"up\","
       "\"call\":\"N0CALL-10\",\"detail\":\"rotate.aprs2.net:14580\"}",
       0, 0},
      {"a verdict not in the format",
       "{\"v\":1,\"kind\":\"heard\",\"text\":\"A>B/0:x\",\"verdict\":\"maybe\",\"reason\":\"\"}", 1,
       0},
      {"trailing bytes", "{\"v\":1,\"kind\":\"stop\",\"reason\":\"f10\"} x", 1, 0},
      {"a control byte inside a string", "{\"v\":1,\"kind\":\"stop\",\"reason\":\"f\x01\"}", 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The first line decides the kind of log; the case follows it.
    Report r = ReadRecords({app::EventsLostRecord(kAt, 0), c.line});
    EXPECT_EQ(r.unknownLines, c.unknown);
    EXPECT_EQ(r.otherVersionRecords, c.otherVersion);
    EXPECT_EQ(r.heard, 0u);
  }
}

// A frame's record read from the same JSON written another way: blanks between the tokens,
// escaped names and text, numbers written with a fraction or exponent, a name given twice
// (the first counts), the copies nested deeper. Each gives the figures of the record as
// the station writes it; a copy nested past the bound makes the line no record.
TEST(EventReader, FrameRecordsReadAlikeHoweverTheJsonIsWritten) {
  const std::string ini = "MYCALL OWN-1\r\nUIFLOOD WIDE\r\nCOMPORTA 1\r\n";
  const std::string record = Heard(ini, KissFrame("N0CALL-7>APRS,WIDE2-2:>hello"), kAt);
  auto replaced = [&](std::string from, const std::string& to) {
    std::string line = record;
    size_t at = line.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) line.replace(at, from.size(), to);
    return line;
  };
  const Report plain = ReadRecords({record});
  ASSERT_EQ(plain.heard, 1u);
  ASSERT_EQ(plain.repeated, 1u);
  ASSERT_EQ(plain.copiesSent, 1u);
  ASSERT_EQ(plain.recent.size(), 1u);
  std::string blanks;
  bool inString = false, escaped = false;
  for (char c : record) {
    blanks += c;
    if (inString) {
      if (!escaped && c == '"') inString = false;
      escaped = !escaped && c == '\\';
    } else if (c == '"') {
      inString = true;
    } else if (c == ',' || c == ':' || c == '{' || c == '[') {
      blanks += " \t ";
    }
  }
  const std::string deep = std::string(20, '[') + std::string(20, ']');
  struct Case {
    const char* what;
    std::string line;
    bool read;
  };
  const Case cases[] = {
      {"blanks between the tokens", blanks, true},
      {"an escaped kind", replaced("\"kind\":\"heard\"", "\"kind\":\"\\u0068eard\""), true},
      {"an escaped name", replaced("\"text\":", "\"t\\u0065xt\":"), true},
      {"escaped text", replaced("hello", "\\u0068ello"), true},
      {"numbers with a fraction and an exponent",
       replaced("\"subport\":0,", "\"subport\":0.0e1,").replace(1, 5, "\"v\":1.0e0"), true},
      {"a name given twice", replaced("\"verdict\":\"sent\"",
                                      "\"verdict\":\"sent\",\"verdict\":\"held_back\""),
       true},
      {"copies nested deeper", replaced("\"copies\":[", "\"copies\":[[{\"x\":[1,2]}],"), true},
      {"a copy nested past the bound", replaced("\"copies\":[", "\"copies\":[" + deep + ","),
       false},
      {"an unclosed copy", replaced("\"copies\":[", "\"copies\":[{"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + ": " + c.line);
    Report r = ReadRecords({app::EventsLostRecord(kAt, 0), c.line});
    if (!c.read) {
      EXPECT_EQ(r.unknownLines, 1u);
      EXPECT_EQ(r.heard, 0u);
      continue;
    }
    EXPECT_EQ(r.unknownLines, 0u);
    EXPECT_EQ(r.heard, 1u);
    EXPECT_EQ(r.repeated, 1u);
    // The copies array counts its items, whatever they hold.
    EXPECT_EQ(r.copiesSent, std::string(c.what) == "copies nested deeper" ? 2u : 1u);
    ASSERT_EQ(r.recent.size(), 1u);
    EXPECT_EQ(r.recent[0].text, plain.recent[0].text);
    EXPECT_EQ(r.recent[0].source, "N0CALL-7");
    EXPECT_EQ(r.recent[0].entry, "WIDE2-2");
    EXPECT_EQ(r.recent[0].subPort, 0);
    EXPECT_EQ(r.recent[0].time, plain.recent[0].time);
  }
}

// Figures a station writes as whole numbers, written otherwise in a damaged or edited log:
// huge, negative, fractional, in exponent form, past the double range. In a start record or
// a count they make the line no record (and never a wrapped -2147483648); a sub-port or a
// path number that is no whole number in its range is shown as not known. Whole numbers
// in exponent form are read as what they are.
TEST(EventReader, FiguresThatAreNoWholeNumbersAreRefused) {
  const std::string start = app::StartRecord(Start(kAt), "");
  const std::string dropped =
      app::DroppedRecord(app::FramesDroppedEvent{kAt, config::kLinkB, 'B', 7});
  const std::string consoleLost =
      app::ConsoleLostRecord(app::ConsoleLinesLostEvent{kAt, 12});
  const std::string eventsLost = app::EventsLostRecord(kAt, 3);
  auto replaced = [](std::string line, const std::string& from, const std::string& to) {
    size_t at = line.find(from);
    EXPECT_NE(at, std::string::npos) << from << " in " << line;
    if (at != std::string::npos) line.replace(at, from.size(), to);
    return line;
  };
  struct Case {
    std::string line;
    bool read;
    uint64_t counted;  // what a count record read adds to the losses
  };
  const Case cases[] = {
      {replaced(replaced(start, "\"com\":1,", "\"com\":1e300,"), "\"baud\":9600,",
                "\"baud\":-5e40,"),
       false, 0},
      {replaced(start, "\"com\":1,", "\"com\":1e300,"), false, 0},
      {replaced(start, "\"baud\":9600,", "\"baud\":-5e40,"), false, 0},
      {replaced(start, "\"com\":1,", "\"com\":1.5,"), false, 0},
      {replaced(start, "\"com\":1,", "\"com\":2147483648,"), false, 0},
      {replaced(start, "\"com\":1,", "\"com\":-2147483649,"), false, 0},
      {replaced(start, "\"baud\":9600,", "\"baud\":1e999,"), false, 0},
      {replaced(start, "\"baud\":9600,", "\"baud\":-1e999,"), false, 0},
      {replaced(start, "\"baud\":9600,", "\"baud\":9600.000001,"), false, 0},
      {replaced(start, "\"com\":1,", "\"com\":1.0e0,"), true, 0},
      {replaced(start, "\"baud\":9600,", "\"baud\":96e2,"), true, 0},
      {replaced(dropped, "\"count\":7", "\"count\":-1"), false, 0},
      {replaced(dropped, "\"count\":7", "\"count\":2.5"), false, 0},
      {replaced(dropped, "\"count\":7", "\"count\":1e300"), false, 0},
      {replaced(dropped, "\"count\":7", "\"count\":18446744073709551616"), false, 0},
      {replaced(dropped, "\"count\":7", "\"count\":0.7e1"), true, 7},
      {replaced(consoleLost, "\"count\":12", "\"count\":-12"), false, 0},
      {replaced(consoleLost, "\"count\":12", "\"count\":1.2e1"), true, 12},
      {replaced(eventsLost, "\"count\":3", "\"count\":3e-1"), false, 0},
      {replaced(eventsLost, "\"count\":3", "\"count\":1e999"), false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Report r = ReadRecords({eventsLost, c.line});
    EXPECT_EQ(r.unknownLines, c.read ? 0u : 1u);
    const bool isStart = c.line.find("\"kind\":\"start\"") != std::string::npos;
    if (isStart) {
      EXPECT_EQ(r.startUps, c.read ? 1u : 0u);
      EXPECT_EQ(r.station.call, c.read ? "OWN-1" : "");
      EXPECT_EQ(r.links[0].com, c.read ? 1 : 0);
      EXPECT_EQ(r.links[0].baud, c.read ? 9600 : 0);
      EXPECT_EQ(RenderJson(r).find("-2147483648"), std::string::npos);
    } else {
      EXPECT_EQ(r.links[1].framesDropped + r.consoleLinesLost + r.eventsLost, 3u + c.counted);
    }
  }

  const std::string ini = "MYCALL OWN-1\r\nUIFLOOD WIDE\r\nCOMPORTA 1\r\n";
  const std::string heard = Heard(ini, KissFrame("N0CALL-7>APRS,WIDE2-2:>hello"), kAt);
  ASSERT_NE(heard.find("\"subport\":0,"), std::string::npos);
  for (const char* subPort : {"1.5", "-1", "1e300", "-5e40", "1e999", "0.5e1"}) {
    SCOPED_TRACE(subPort);
    Report r = ReadRecords(
        {replaced(heard, "\"subport\":0,", std::string("\"subport\":") + subPort + ",")});
    EXPECT_EQ(r.heard, 1u);
    ASSERT_EQ(r.recent.size(), 1u);
    EXPECT_EQ(r.recent[0].subPort, std::string(subPort) == "0.5e1" ? 5 : -1);
  }
}

// Radio bytes reach the page as the console shows them: controls as \xNN, the bytes from
// 0x80 as their glyph, and a bidirectional override written in the record (not a byte the
// station sends) as its glyphs; none of them raw.
TEST(EventReader, HeardTextIsShownEscaped) {
  const std::string ini = "MYCALL OWN-1\r\nUIFLOOD WIDE\r\nCOMPORTA 1\r\nPORTA 2\r\n";
  std::string record =
      Heard(ini, KissFrame("EVIL>APRS:\x1B[2J\x07\x82"), kAt);
  const std::string override = "{\"v\":1,\"time\":\"2024-05-01T12:00:01.000Z\",\"kind\":\"heard\","
                               "\"port\":\"A\",\"subport\":0,\"text\":\"BIDI>APRS/0:\\u202eabc\","
                               "\"verdict\":\"not_repeated\",\"reason\":\"no_path\"}";
  Report r = ReadRecords({record, override});
  ASSERT_EQ(r.recent.size(), 2u);
  std::string page = RenderHtml(r);
  EXPECT_NE(page.find("EVIL&gt;APRS/0:\\x1B[2J\\x07\xC3\xA9"), std::string::npos);
  EXPECT_EQ(page.find('\x1B'), std::string::npos);
  EXPECT_EQ(page.find('\x07'), std::string::npos);
  EXPECT_EQ(page.find("\xE2\x80\xAE"), std::string::npos);
  EXPECT_NE(page.find("BIDI&gt;APRS/0:"), std::string::npos);
  std::string json = RenderJson(r);
  EXPECT_EQ(json.find("\xE2\x80\xAE"), std::string::npos);
  EXPECT_NE(json.find("\\\\x1B[2J"), std::string::npos) << json;
}

// A frame's record (heard, or a viscous hold's end) with the decision `verdict` and `reason`;
// a sent one with one copy on port A.
std::string FrameRecord(bool holdEnded, const Bytes& frame, app::Verdict verdict,
                        app::Reason reason, app::UnixMillis at) {
  app::HeardDecision d;
  d.verdict = verdict;
  d.reason = reason;
  d.monitorText = ax25::FormatMonitorText(frame);
  d.frame = frame;
  if (verdict == app::Verdict::kSent) {
    d.writes.push_back(link::PortWrite{config::kLinkA, 0, frame, 0});
  }
  const ax25::HeardFrame heard(frame);
  app::FrameHeardEvent event{at, config::kLinkA, 'A', heard, d, d.writes.size(), 0};
  return holdEnded ? app::HoldEndedRecord(event) : app::HeardRecord(event);
}

// However a viscous hold ends (or does not) in the log, its frame counts once, by what
// became of it.
TEST(EventReader, AHeldFrameCountsByHowItsHoldEnded) {
  using app::Reason;
  using app::Verdict;
  const Bytes frame = KissFrame("SRC>APRS,WIDE1-1:>a");
  const std::string held =
      FrameRecord(false, frame, Verdict::kDelayed, Reason::kViscous, kAt + 1000);
  auto end = [&](Verdict verdict, Reason reason) {
    return FrameRecord(true, frame, verdict, reason, kAt + 5000);
  };
  const std::string stop =
      app::StopRecord(app::StopEvent{kAt + 6000, app::StopEvent::Reason::kF10, "", ""}, 0);
  // The record another station version may write with fields this reader does not know.
  std::string endWithMore = end(Verdict::kSent, Reason::kViscous);
  endWithMore.insert(endWithMore.find("\"port\""), "\"source\":\"SRC\",\"path\":[\"WIDE1-1\"],");
  struct Case {
    std::string what;
    std::vector<std::string> records;
    std::string verdict, reason;  // of the frame; "" when none is listed
    std::map<std::string, uint64_t> why;
    uint64_t heard, repeated, heldBack;
  };
  const std::string start = app::StartRecord(Start(kAt), "");
  const Case cases[] = {
      {"the log ends during the hold", {start, held}, "waiting out the viscous delay",
       "viscous delay", {{"waiting out the viscous delay", 1}}, 1, 0, 0},
      {"sent when the hold ends", {start, held, end(Verdict::kSent, Reason::kViscous)}, "sent",
       "viscous delay", {}, 1, 1, 0},
      {"a record with more fields", {start, held, endWithMore}, "sent", "viscous delay", {}, 1,
       1, 0},
      {"sent meanwhile", {start, held, end(Verdict::kHeldBack, Reason::kViscous)}, "held back",
       "viscous delay", {{"held back as a duplicate", 1}}, 1, 0, 1},
      {"a rate limit when the hold ends",
       {start, held, end(Verdict::kNotRepeated, Reason::kStationRate)}, "not repeated",
       "station rate limit", {{"station rate limit", 1}}, 1, 0, 0},
      {"stopped during the hold", {start, held, stop}, "not repeated",
       "held, not sent: the station stopped", {{"held, not sent: the station stopped", 1}}, 1, 0,
       0},
      {"its end written at the stop",
       {start, held, stop, end(Verdict::kNotRepeated, Reason::kViscous)}, "not repeated",
       "held, not sent: the station stopped",
       {{"held, not sent: the station stopped", 1}}, 1, 0, 0},
      {"sent at the stop", {start, held, stop, end(Verdict::kSent, Reason::kViscous)}, "sent",
       "viscous delay", {}, 1, 1, 0},
      {"started again without a stop", {start, held, start}, "not repeated",
       "held, not sent: the station stopped", {{"held, not sent: the station stopped", 1}}, 1, 0,
       0},
      {"a hold begun before the log", {start, end(Verdict::kSent, Reason::kViscous)}, "", "", {},
       0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Report r = ReadRecords(c.records);
    EXPECT_EQ(r.unknownLines, 0u);
    EXPECT_EQ(r.heard, c.heard);
    EXPECT_EQ(r.repeated, c.repeated);
    EXPECT_EQ(r.copiesSent, c.repeated);
    EXPECT_EQ(r.heldAsDuplicate, c.heldBack);
    EXPECT_EQ(r.notRepeatedWhy, c.why);
    uint64_t repeatedInTime = 0, notRepeatedInTime = 0;
    for (const auto& [hour, b] : r.hours) {
      repeatedInTime += b.repeated;
      notRepeatedInTime += b.notRepeated;
    }
    EXPECT_EQ(repeatedInTime, c.repeated);
    EXPECT_EQ(notRepeatedInTime, c.heard - c.repeated);
    ASSERT_EQ(r.recent.size(), c.verdict.empty() ? 0u : 1u);
    if (c.verdict.empty()) continue;
    EXPECT_EQ(VerdictLabel(r.recent[0]), c.verdict);
    EXPECT_EQ(ReasonLabel(r.recent[0]), c.reason);
    ASSERT_EQ(r.stations.size(), 1u);
    EXPECT_EQ(r.stations[0].repeated, c.repeated);
  }
}

// A record's time in any zone and on any day of the calendar is the instant it names: leap
// days, the centuries without one, before 1970, the ends of the four-digit years. A time
// that names no instant leaves the record undated.
TEST(EventReader, RecordTimesAreTheInstantsTheyName) {
  struct Case {
    const char* time;
    const char* read;  // as FormatTime shows it, in UTC; nullptr: no time
  };
  const Case cases[] = {
      {"2024-02-29T23:59:59.999Z", "2024-02-29 23:59:59"},
      {"2024-03-01T00:30:00+01:00", "2024-02-29 23:30:00"},
      {"2023-03-01T00:30:00+01:00", "2023-02-28 23:30:00"},
      {"2100-02-28T23:00:00-02:00", "2100-03-01 01:00:00"},
      {"2000-02-28T23:00:00-02:00", "2000-02-29 01:00:00"},
      {"1969-12-31T23:59:59Z", "1969-12-31 23:59:59"},
      {"1970-01-01T00:00:00+00:01", "1969-12-31 23:59:00"},
      {"1900-03-01T00:00:00Z", "1900-03-01 00:00:00"},
      {"0000-03-01T00:00:00Z", "0000-03-01 00:00:00"},
      {"9999-12-31T23:59:59.999Z", "9999-12-31 23:59:59"},
      {"2024-12-31t12:00:00z", "2024-12-31 12:00:00"},
      {"2024-12-31 12:00:00.5Z", "2024-12-31 12:00:00"},
      {"2024-13-01T00:00:00Z", nullptr},
      {"2024-00-10T00:00:00Z", nullptr},
      {"2024-01-32T00:00:00Z", nullptr},
      {"2024-01-01T24:00:00Z", nullptr},
      {"2024-01-01T00:00:00", nullptr},
      {"2024-01-01T00:00:00+0100", nullptr},
      {"24-01-01T00:00:00Z", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.time);
    Report r = ReadRecords({std::string("{\"v\":1,\"time\":\"") + c.time +
                            "\",\"kind\":\"stop\",\"reason\":\"f10\",\"events_lost\":0}"});
    ASSERT_EQ(r.stops.size(), 1u);
    EXPECT_EQ(r.datedLog, c.read != nullptr);
    EXPECT_EQ(r.stops[0].timeKnown, c.read != nullptr);
    if (c.read) {
      EXPECT_EQ(FormatTime(r.stops[0].time, true), c.read);
    }
  }
  // Every time the station writes, from year 0 to 9999, reads back as its whole second.
  for (int64_t at = -62'167'219'200'000; at < 253'402'300'800'000; at += 86'399'999'937) {
    SCOPED_TRACE(at);
    Report r = ReadRecords(
        {app::StopRecord(app::StopEvent{at, app::StopEvent::Reason::kF10, "", ""}, 0)});
    ASSERT_EQ(r.stops.size(), 1u);
    ASSERT_TRUE(r.stops[0].timeKnown);
    const int64_t second = at >= 0 ? at / 1000 : (at - 999) / 1000;
    ASSERT_EQ(r.stops[0].time, second);
  }
}

// Losses of a link count over every run in the log; its state is the last run's.
TEST(EventReader, LinkLossesCountOverEveryRun) {
  Report r = ReadRecords({
      app::StartRecord(Start(kAt), ""),
      app::LinkRecord(app::LinkEvent{kAt + 1000, config::kLinkA, 'A', false, "reset"}),
      app::LinkRecord(app::LinkEvent{kAt + 2000, config::kLinkA, 'A', true, "back"}),
      app::DroppedRecord(app::FramesDroppedEvent{kAt + 2500, config::kLinkA, 'A', 4}),
      app::StopRecord(app::StopEvent{kAt + 3000, app::StopEvent::Reason::kF10, "", ""}, 0),
      app::StartRecord(Start(kAt + 4000), ""),
      app::LinkRecord(app::LinkEvent{kAt + 5000, config::kLinkA, 'A', false, "refused"}),
  });
  EXPECT_EQ(r.links[0].losses, 2u);
  EXPECT_EQ(r.links[0].framesDropped, 4u);
  EXPECT_FALSE(r.links[0].up);
  EXPECT_EQ(r.links[0].detail, "refused");
  ASSERT_EQ(r.marks.size(), 6u);
  const Mark::Kind kinds[] = {Mark::Kind::kStart, Mark::Kind::kLinkLost, Mark::Kind::kLinkBack,
                              Mark::Kind::kStop,  Mark::Kind::kStart,    Mark::Kind::kLinkLost};
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(r.marks[i].kind, kinds[i]) << i;
  EXPECT_EQ(FormatTime(r.marks[5].time, true), "2024-05-01 12:00:05");
}

}  // namespace
}  // namespace skyrelay::report
