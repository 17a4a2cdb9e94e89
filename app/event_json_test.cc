// The event log's records: byte strings that stay exact and valid whatever the radio sent,
// UTC times, numbers JSON can read, and each kind's members as the format defines them.
#include "app/event_json.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <utility>

#include "config/settings.h"
#include "tests/support/frame_builder.h"
#include "tests/support/hex.h"

namespace skyrelay::app {
namespace {

using testing::KissFrame;

// The frame in lower-case hex without separators, from the test support's own hex.
std::string LowerHex(const Bytes& frame) {
  std::string hex;
  for (char c : testing::ToHex(frame)) {
    if (c != ' ') hex.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  }
  return hex;
}

TEST(JsonString, EveryByteComesOutAsOneCharacterOfPrintableAscii) {
  struct Case {
    const char* what;
    Bytes in;
    const char* out;
  };
  const Case cases[] = {
      {"plain text", "N0CALL>APRS:>hi", "\"N0CALL>APRS:>hi\""},
      {"quote and backslash", "a\"b\\c", "\"a\\\"b\\\\c\""},
      {"NUL and controls", Bytes("\0\r\n\x1b\x7f", 5), "\"\\u0000\\u000d\\u000a\\u001b\\u007f\""},
      {"valid UTF-8 stays bytes", "\xc2\xb0", "\"\\u00c2\\u00b0\""},
      {"invalid UTF-8 and a lone high byte", "\xff\xfe\x80", "\"\\u00ff\\u00fe\\u0080\""},
      {"bidi override bytes", "\xe2\x80\xae", "\"\\u00e2\\u0080\\u00ae\""},
      {"empty", "", "\"\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(JsonString(c.in), c.out);
  }
}

TEST(Rfc3339, UtcWithMillisecondsAcrossTheCalendar) {
  struct Case {
    int64_t millis;
    const char* text;
  };
  const Case cases[] = {
      {0, "1970-01-01T00:00:00.000Z"},
      {1'714'564'800'123, "2024-05-01T12:00:00.123Z"},
      {951'782'400'000, "2000-02-29T00:00:00.000Z"},  // a leap day of a century year
      {1'709'251'199'999, "2024-02-29T23:59:59.999Z"},
      {4'107'542'400'000, "2100-03-01T00:00:00.000Z"},  // 2100 has no 29 February
      {-1, "1969-12-31T23:59:59.999Z"},
      {std::numeric_limits<int64_t>::max(), "9999-12-31T23:59:59.999Z"},
      {std::numeric_limits<int64_t>::min(), "0000-01-01T00:00:00.000Z"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.millis);
    EXPECT_EQ(Rfc3339(c.millis), c.text);
  }
}

TEST(JsonNumber, ShortestFormAndNullWhenNotFinite) {
  EXPECT_EQ(JsonNumber(0), "0");
  EXPECT_EQ(JsonNumber(600), "600");
  EXPECT_EQ(JsonNumber(static_cast<double>(0.1f)), "0.1");  // a single's value, read as one
  EXPECT_EQ(JsonNumber(0.1), "0.1");
  EXPECT_EQ(JsonNumber(2.5), "2.5");
  EXPECT_EQ(JsonNumber(1e300), "1e+300");
  EXPECT_EQ(JsonNumber(std::numeric_limits<double>::infinity()), "null");
  EXPECT_EQ(JsonNumber(std::nan("")), "null");
}

// The heard record of each verdict, whole: the fields a reader relies on, in their order.
TEST(HeardRecord, EachVerdictWithItsMembers) {
  config::Settings settings =
      config::LoadSettings(std::string("MYCALL OWN-1\r\nUIFLOOD WIDE\r\nMYALIAS3 THIRD\r\n"));
  repeater::DuplicateFilter filter(30);
  std::array<link::FanOutTarget, 2> targets{
      link::FanOutTarget{'A', link::LinkMode::kKiss, "2"},
      link::FanOutTarget{'B', link::LinkMode::kTnc, "TNC"}};
  auto record = [&](const Bytes& frame, int port = config::kLinkA) {
    HeardDecision d = DecideHeardFrame(HeardContext{settings.config, filter, targets}, frame);
    return HeardRecord(FrameHeardEvent{1'714'564'800'000, port, config::kLinkLetters[port],
                                       ax25::HeardFrame(frame), d,
                                       d.writes.size(),
                                       d.lines.size()});
  };
  const std::string head = "{\"v\":1,\"time\":\"2024-05-01T12:00:00.000Z\",\"kind\":\"heard\",";

  const Bytes flood = KissFrame("SRC>APRS,WIDE2-2:>a\x01");
  EXPECT_EQ(record(flood),
            head + "\"port\":\"A\",\"subport\":0,\"text\":\"SRC>APRS,WIDE2-2/0:>a\\u0001\","
                   "\"source\":\"SRC\",\"path\":[\"WIDE2-2\"],"
                   "\"raw\":\"" + LowerHex(flood) + "\","
                "\"verdict\":\"sent\",\"reason\":\"flood\",\"entry\":\"WIDE2-2\","
                "\"sent_text\":\"SRC>APRS,OWN-1*,WIDE2-1/0:>a\\u0001\","
                "\"copies\":[{\"port\":\"A\",\"subport\":0},{\"port\":\"B\",\"subport\":null}]}\n");

  filter.Record(KissFrame("SRC>APRS,OWN-1*:>b"), 1'714'564'799'500);
  std::string held = record(KissFrame("SRC>APRS,THIRD/5:>b"), config::kLinkB);
  EXPECT_NE(held.find("\"port\":\"B\",\"subport\":5,"), std::string::npos) << held;
  EXPECT_NE(held.find("\"verdict\":\"held_back\",\"reason\":\"alias\",\"number\":4,"
                      "\"entry\":\"THIRD\",\"sent_text\":\"SRC>APRS,OWN-1*/5:>b\","
                      "\"first_sent\":\"2024-05-01T11:59:59.500Z\"}\n"),
            std::string::npos)
      << held;

  std::string used = record(KissFrame("SRC>APRS,RPT*:>c"));
  EXPECT_TRUE(used.ends_with("\"verdict\":\"not_repeated\",\"reason\":\"path_used\"}\n")) << used;

  Bytes notUi = KissFrame("SRC>APRS:x");
  notUi[16] = '\x13';
  std::string other = record(notUi);
  EXPECT_NE(other.find("\"text\":\"\","), std::string::npos) << other;
  EXPECT_TRUE(other.ends_with("\"verdict\":\"not_ui\",\"reason\":\"\"}\n")) << other;
}

// The source and the path as heard, in the records of a frame heard and of a hold's end alike:
// the source with its SSID as the monitor text writes it, each path entry with its own mark
// (the monitor text marks only the last of a run), a frame without a path an empty array, and
// a frame that is not UI still named by its addresses.
TEST(HeardRecord, SourceAndPathAsHeard) {
  config::Settings settings = config::LoadSettings(std::string("MYCALL OWN-1\r\nUIFLOOD WIDE\r\n"));
  repeater::DuplicateFilter filter(30);
  std::array<link::FanOutTarget, 2> targets{
      link::FanOutTarget{'A', link::LinkMode::kKiss, "2"},
      link::FanOutTarget{'B', link::LinkMode::kClosed, ""}};
  Bytes notUi = KissFrame("N1ABC-7>APRS,RPT*:x");
  notUi[23] = '\x13';
  struct Case {
    const char* what;
    Bytes frame;
    const char* members;  // "source" and "path" as written
  };
  const Case cases[] = {
      {"source with SSID", KissFrame("N1ABC-7>APRS,WIDE2-2:>a"),
       "\"source\":\"N1ABC-7\",\"path\":[\"WIDE2-2\"]"},
      {"source without SSID", KissFrame("N1ABC>APRS,WIDE2-2:>a"),
       "\"source\":\"N1ABC\",\"path\":[\"WIDE2-2\"]"},
      {"SSID 15", KissFrame("N1ABC-15>APRS,WIDE2-2:>a"),
       "\"source\":\"N1ABC-15\",\"path\":[\"WIDE2-2\"]"},
      {"a repeated entry marked", KissFrame("N1ABC-7>APRS,RPT*,WIDE2-1:>a"),
       "\"source\":\"N1ABC-7\",\"path\":[\"RPT*\",\"WIDE2-1\"]"},
      {"every entry of a run marked", KissFrame("N1ABC-7>APRS,RPT1*,RPT2-3*,WIDE2-1:>a"),
       "\"source\":\"N1ABC-7\",\"path\":[\"RPT1*\",\"RPT2-3*\",\"WIDE2-1\"]"},
      {"no path", KissFrame("N1ABC-7>APRS:>a"), "\"source\":\"N1ABC-7\",\"path\":[]"},
      {"an empty entry", KissFrame("N1ABC-7>APRS,:>a"), "\"source\":\"N1ABC-7\",\"path\":[\"\"]"},
      {"not a UI frame", notUi, "\"source\":\"N1ABC-7\",\"path\":[\"RPT*\"]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HeardDecision d = DecideHeardFrame(HeardContext{settings.config, filter, targets}, c.frame);
    const ax25::HeardFrame heard(c.frame);
    const FrameHeardEvent event{0, config::kLinkA, 'A', heard, d, d.writes.size(), d.lines.size()};
    const std::string text = "\"text\":" + JsonString(d.monitorText) + ",";
    for (const std::string& record : {HeardRecord(event), HoldEndedRecord(event)}) {
      EXPECT_NE(record.find(text + c.members + ",\"raw\":"), std::string::npos) << record;
    }
  }
}

TEST(EventRecords, StartOwnFramesDropsAndStop) {
  StartUpEvent start{0, "SKYRELAY(11)", {}};
  start.settings.call = "OWN-1";
  start.settings.aliases = {"RELAY"};
  start.settings.flood = "WIDE";
  start.settings.directions[0] = "RLY,WIDE2-2";
  start.settings.hold = 30;
  start.settings.interval = 600;
  start.settings.links.push_back({'A', link::LinkMode::kKiss, 1, 9600, "2000"});
  start.settings.links.push_back({'B', link::LinkMode::kClosed, 0, 0, ""});
  EXPECT_EQ(StartRecord(start, "1.0.0 git abc"),
            "{\"v\":1,\"time\":\"1970-01-01T00:00:00.000Z\",\"kind\":\"start\","
            "\"version\":\"SKYRELAY(11)\",\"release\":\"1.0.0 git abc\",\"call\":\"OWN-1\","
            "\"aliases\":[\"RELAY\"],\"flood\":\"WIDE\",\"trace\":\"\","
            "\"directions\":[\"RLY,WIDE2-2\",\"\",\"\",\"\",\"\",\"\",\"\",\"\"],\"hold\":30,"
            "\"interval\":600,\"ports\":[{\"port\":\"A\",\"mode\":\"kiss\",\"com\":1,"
            "\"baud\":9600,\"mask\":\"2000\"},{\"port\":\"B\",\"mode\":\"closed\",\"com\":0,"
            "\"baud\":0,\"mask\":\"\"}]}\n");

  const Bytes frame = KissFrame("OWN-1>APRS:x");
  const std::array<link::FanOutTarget, 2> targets{
      link::FanOutTarget{'A', link::LinkMode::kKiss, "02"},
      link::FanOutTarget{'B', link::LinkMode::kClosed, ""}};
  link::FanOut out = link::PlanFanOut(targets, frame);
  std::array<std::optional<float>, ax25::kSubPorts> figures;
  figures[0] = 1.5f;
  figures[3] = 0;
  OwnFrameEvent ident{0, OwnFrameEvent::Origin::kIdentification, -1, '\0', frame, false, out, 1, 1,
                      "IDENTIFYING/1.5/0/12:00", "12:00:00", figures};
  std::string id = OwnFrameRecord(ident);
  EXPECT_NE(id.find("\"kind\":\"identification\",\"text\":\"OWN-1>APRS/0:x\""), std::string::npos)
      << id;
  EXPECT_TRUE(id.ends_with("\"held_back\":false,\"copies\":[{\"port\":\"A\",\"subport\":1}],"
                           "\"figures\":{\"0\":1.5,\"3\":0}}\n"))
      << id;
  // A line typed on port B whose write failed on the way.
  OwnFrameEvent line{0, OwnFrameEvent::Origin::kTncLine, config::kLinkB, 'B', frame, false, out, 0, 0,
                     {}, {}, {}};
  std::string typed = OwnFrameRecord(line);
  EXPECT_NE(typed.find("\"kind\":\"own\",\"origin\":\"line\",\"port\":\"B\","), std::string::npos)
      << typed;
  EXPECT_TRUE(typed.ends_with("\"copies\":[],\"complete\":false}\n")) << typed;

  EXPECT_TRUE(DroppedRecord({0, config::kLinkB, 'B', 12})
                  .ends_with("\"kind\":\"dropped\",\"port\":\"B\",\"count\":12}\n"));
  EXPECT_TRUE(StopRecord({0, StopEvent::Reason::kFailure, "Device I/O error", "COM1: hung up"}, 0)
                  .ends_with("\"kind\":\"stop\",\"reason\":\"failure\",\"message\":\"Device I/O "
                             "error\",\"detail\":\"COM1: hung up\",\"events_lost\":0}\n"));
  EXPECT_TRUE(LinkRecord({0, config::kLinkA, 'A', false, "COM1 (tcp:127.0.0.1:8001): refused"})
                  .ends_with("\"kind\":\"link\",\"port\":\"A\",\"state\":\"lost\",\"detail\":"
                             "\"COM1 (tcp:127.0.0.1:8001): refused\"}\n"));
  EXPECT_TRUE(StopRecord({0, StopEvent::Reason::kSignal, {}, {}}, 12)
                  .ends_with("\"kind\":\"stop\",\"reason\":\"signal\",\"events_lost\":12}\n"));
}

// The format's words for a link's mode and a stop's reason, and the way back from each; a
// word the format does not have reads as none.
TEST(EventRecords, ModeAndStopWordsGoThereAndBack) {
  const std::pair<link::LinkMode, std::string_view> modes[] = {
      {link::LinkMode::kKiss, "kiss"}, {link::LinkMode::kTnc, "tnc"},
      {link::LinkMode::kClosed, "closed"}};
  for (const auto& [mode, word] : modes) {
    SCOPED_TRACE(word);
    EXPECT_EQ(ModeWord(mode), word);
    EXPECT_EQ(ModeOfWord(word), mode);
  }
  const std::pair<StopEvent::Reason, std::string_view> stops[] = {
      {StopEvent::Reason::kF10, "f10"}, {StopEvent::Reason::kEnd, "end"},
      {StopEvent::Reason::kSignal, "signal"}, {StopEvent::Reason::kFailure, "failure"}};
  for (const auto& [reason, word] : stops) {
    SCOPED_TRACE(word);
    EXPECT_EQ(StopWord(reason), word);
    EXPECT_EQ(StopReasonOfWord(word), reason);
    EXPECT_TRUE(StopRecord({0, reason, {}, {}}, 0).find("\"reason\":\"" + std::string(word) +
                                                       "\"") != std::string::npos);
  }
  for (std::string_view word : {"", "KISS", "F10", "kiss ", "stop"}) {
    SCOPED_TRACE(word);
    EXPECT_FALSE(ModeOfWord(word));
    EXPECT_FALSE(StopReasonOfWord(word));
  }
}

}  // namespace
}  // namespace skyrelay::app
