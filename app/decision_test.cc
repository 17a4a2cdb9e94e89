// The heard-frame decision as a value: the verdict and the rule (or why none claimed the
// frame), the writes it plans per link and sub-port, the counter changes and the lines, with
// nothing written and the duplicate filter left as it was.
#include "app/decision.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "ax25/address.h"
#include "config/settings.h"
#include "tests/support/engine_cases.h"
#include "tests/support/frame_builder.h"
#include "tests/support/hex.h"
#include "util/console_text.h"

namespace skyrelay::app {
namespace {

using testing::KissFrame;

// The settings of the engine's base configuration plus `extra`, and the links it opens:
// port A KISS with its PORTA mask, port B as `modeB` ("" closed, "TNC", or a KISS mask).
struct Judge {
  explicit Judge(const std::string& extra = "", const std::string& modeB = "")
      : settings(config::LoadSettings(std::string(testing::kEngineBaseIni) + extra)),
        maskB(modeB) {
    EXPECT_FALSE(settings.error);
  }
  HeardDecision Decide(std::string_view frame, bool text = true) const {
    std::array<link::FanOutTarget, 2> targets{
        link::FanOutTarget{'A', link::LinkMode::kKiss, settings.config.links[0].subPortMask},
        link::FanOutTarget{'B',
                           maskB.empty()     ? link::LinkMode::kClosed
                           : maskB == "TNC" ? link::LinkMode::kTnc
                                            : link::LinkMode::kKiss,
                           maskB}};
    HeardContext context{settings.config, filter, targets};
    context.text = text;
    return DecideHeardFrame(context, frame);
  }
  config::Settings settings;
  std::string maskB;
  repeater::DuplicateFilter filter{30};
};

TEST(DecideHeardFrame, NamesTheRuleThatClaimedTheFrameOrWhyNoneDid) {
  struct Case {
    const char* what;
    std::string extraIni;
    Bytes frame;
    Verdict verdict;
    Reason reason;
    int number;
    const char* entry;  // the first unused entry, decoded; "" when the walk found none
  };
  auto withByte = [](Bytes frame, size_t index, char byte) {
    frame[index] = byte;
    return frame;
  };
  const Case cases[] = {
      {"own call", "", KissFrame("SRC>APRS,OWN-1:>a"), Verdict::kSent, Reason::kOwnCall, 0,
       "OWN-1"},
      {"MYALIAS is alias 1", "", KissFrame("SRC>APRS,RELAY:>a"), Verdict::kSent, Reason::kAlias,
       1, "RELAY"},
      {"MYALIAS6 is alias 7", "MYALIAS6 LAST\r\n", KissFrame("SRC>APRS,LAST:>a"),
       Verdict::kSent, Reason::kAlias, 7, "LAST"},
      {"an alias equal to the own call counts as the call", "MYALIAS OWN-1\r\n",
       KissFrame("SRC>APRS,OWN-1:>a"), Verdict::kSent, Reason::kOwnCall, 0, "OWN-1"},
      {"flood", "", KissFrame("SRC>APRS,RPT*,WIDE2-2:>a"), Verdict::kSent, Reason::kFlood, 0,
       "WIDE2-2"},
      {"flood with a letter after the prefix", "", KissFrame("SRC>APRS,WIDEX-2:>a"),
       Verdict::kSent, Reason::kFlood, 0, "WIDEX-2"},
      {"flood with two digits", "", KissFrame("SRC>APRS,WIDE12-2:>a"), Verdict::kSent,
       Reason::kFlood, 0, "WIDE12-2"},
      {"trace with a letter after the prefix", "", KissFrame("SRC>APRS,TRACEZ-1:>a"),
       Verdict::kSent, Reason::kTrace, 0, "TRACEZ-1"},
      {"flood alias with SSID 8 is north", "", KissFrame("SRC>APRS,WIDE-8:>a"), Verdict::kSent,
       Reason::kDirection, 1, "WIDE-8"},
      {"trace alias with SSID 15 is UIWESTW", "UIWESTW FAR\r\n", KissFrame("SRC>APRS,TRACE-15:>a"),
       Verdict::kSent, Reason::kDirection, 8, "TRACE-15"},
      {"a direction not set up", "", KissFrame("SRC>APRS,WIDE-9:>a"), Verdict::kNotRepeated,
       Reason::kNotOurs, 0, "WIDE-9"},
      {"the first unused entry is another's", "", KissFrame("SRC>APRS,OTHER,OWN-1:>a"),
       Verdict::kNotRepeated, Reason::kNotOurs, 0, "OTHER"},
      {"flood without UIFLOOD", "UIFLOOD \r\n", KissFrame("SRC>APRS,WIDE2-2:>a"),
       Verdict::kNotRepeated, Reason::kNotOurs, 0, "WIDE2-2"},
      {"path used up", "", KissFrame("SRC>APRS,RPT*:>a"), Verdict::kNotRepeated,
       Reason::kPathUsed, 0, ""},
      {"no path", "", KissFrame("SRC>APRS:>a"), Verdict::kNotRepeated, Reason::kNoPath, 0, ""},
      {"cut short", "", KissFrame("SRC>APRS,OWN-1:a").substr(0, 21).replace(2, 2, "\x03\xF0") + "\xC0",
       Verdict::kNotRepeated, Reason::kCutShort, 0, ""},
      {"nine path entries", "", KissFrame("SRC>APRS,A,B,C,D,E,F,G,H,OWN-1:>a"),
       Verdict::kNotRepeated, Reason::kTooLong, 0, ""},
      {"not a UI frame", "", withByte(KissFrame("SRC>APRS,OWN-1:a"), 23, '\x13'), Verdict::kNotUi,
       Reason::kNone, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Judge judge(c.extraIni);
    HeardDecision d = judge.Decide(c.frame);
    EXPECT_EQ(VerdictWord(d.verdict), VerdictWord(c.verdict));
    EXPECT_EQ(ReasonWord(d.reason), ReasonWord(c.reason));
    EXPECT_EQ(d.number, c.number);
    EXPECT_EQ(ax25::HeardFrame(c.frame).EntryText(), c.entry);
    // The decision writes nothing and remembers nothing.
    EXPECT_TRUE(judge.filter.entries().empty());
  }
}

// What the Station is to carry out, in order: the heard text to each TNC-mode link, then one
// copy per enabled sub-port and the text of the frame sent, each write knowing which console
// lines come before it; the heard frame counts on its sub-port, each copy on its own.
TEST(DecideHeardFrame, PlansWritesLinesAndCountsInTheOrderTheStationMakesThem) {
  Judge judge("PORTA 22\r\n", "TNC");
  const Bytes frame = KissFrame("SRC>APRS,WIDE2-2/3:>a");
  HeardDecision d = judge.Decide(frame);
  ASSERT_EQ(d.verdict, Verdict::kSent);
  EXPECT_EQ(d.subPort, 3);
  const Bytes sent = KissFrame("SRC>APRS,OWN-1*,WIDE2-1/3:>a");
  EXPECT_EQ(testing::ToHex(d.frame), testing::ToHex(sent));
  const std::vector<Bytes> lines{"",
                                 " IN:SRC>APRS,WIDE2-2/3:>a",
                                 "OUTA:SRC>APRS,OWN-1*,WIDE2-1/0:>a",
                                 "OUTA:SRC>APRS,OWN-1*,WIDE2-1/1:>a",
                                 "SERB:SRC>APRS,OWN-1*,WIDE2-1/1:>a"};
  EXPECT_EQ(d.lines, lines);
  // port, sub-port (-1: text), lines before it, bytes
  using Write = std::tuple<int, int, size_t, std::string>;
  Bytes copy0 = sent, copy1 = sent;
  copy0[1] = '\x00';
  copy1[1] = '\x10';
  const std::vector<Write> expected{
      {config::kLinkB, -1, 2, testing::ToHex("SRC>APRS,WIDE2-2/3:>a\n")},
      {config::kLinkA, 0, 2, testing::ToHex(copy0)},
      {config::kLinkA, 1, 3, testing::ToHex(copy1)},
      {config::kLinkB, -1, 4, testing::ToHex("SRC>APRS,OWN-1*,WIDE2-1/1:>a\n")},
  };
  std::vector<Write> got;
  for (const link::PortWrite& w : d.writes) {
    got.emplace_back(w.port, w.subPort, w.linesBefore, testing::ToHex(w.bytes));
  }
  EXPECT_EQ(got, expected);
  EXPECT_EQ(d.copiesFrom, 1u);
  EXPECT_EQ(KissCopies(d), 2u);
  EXPECT_EQ(TextCopies(d), 1u);
  std::vector<std::pair<int, double>> counts;
  for (const CounterChange& c : d.counterChanges) counts.emplace_back(c.subPort, c.amount);
  const double length = static_cast<double>(sent.size());
  EXPECT_EQ(counts, (std::vector<std::pair<int, double>>{{3, 1}, {0, length}, {1, length}}));
}

TEST(DecideHeardFrame, HeldBackCarriesWhenItsKeyWasSentAndPlansNoCopy) {
  Judge judge("", "TNC");
  const Bytes frame = KissFrame("SRC>APRS,WIDE2-2:>a");
  HeardDecision first = judge.Decide(frame);
  ASSERT_EQ(first.verdict, Verdict::kSent);
  judge.filter.Record(first.frame, 1'714'564'800'123);

  // Heard again through another digipeater: the same key.
  HeardDecision again = judge.Decide(KissFrame("SRC>APRS,RPT*,WIDE2-1:>a"));
  EXPECT_EQ(again.verdict, Verdict::kHeldBack);
  EXPECT_EQ(again.reason, Reason::kFlood);
  EXPECT_EQ(again.firstSent, std::optional<int64_t>(1'714'564'800'123));
  ASSERT_EQ(again.writes.size(), 1u);  // the heard text to the TNC-mode link only
  EXPECT_EQ(again.copiesFrom, 1u);
  EXPECT_EQ(again.lines.size(), 2u);
  EXPECT_EQ(again.counterChanges.size(), 1u);

  // Claimed by the rules with no sub-port enabled and no TNC link: sent, with no copy.
  Judge silent("PORTA 1111\r\n");
  HeardDecision none = silent.Decide(frame);
  EXPECT_EQ(none.verdict, Verdict::kSent);
  EXPECT_TRUE(none.writes.empty());
  EXPECT_EQ(KissCopies(none) + TextCopies(none), 0u);
}

// Every row of the engine's path tables: sent exactly when the table sends, and then by a
// rule; otherwise with the reason no rule did.
TEST(DecideHeardFrame, AgreesWithTheEnginesTables) {
  std::vector<testing::PathCase> all;
  for (auto table : {testing::FloodAndTraceCases, testing::FloodAndTraceFurtherCases,
                     testing::DirectionalCases, testing::AliasCases, testing::WalkCases}) {
    for (const testing::PathCase& c : table()) all.push_back(c);
  }
  for (const testing::PathCase& c : all) {
    SCOPED_TRACE(c.what);
    Judge judge(c.extraIni);
    HeardDecision d = judge.Decide(KissFrame(c.received));
    const bool sends = std::string(c.sent) != "";
    EXPECT_EQ(d.verdict == Verdict::kSent, sends);
    const bool byRule = d.reason == Reason::kOwnCall || d.reason == Reason::kAlias ||
                        d.reason == Reason::kFlood || d.reason == Reason::kTrace ||
                        d.reason == Reason::kDirection;
    EXPECT_EQ(byRule, sends) << ReasonWord(d.reason);
    if (sends) {  // the command byte is the fan-out's to set, per copy
      EXPECT_EQ(testing::ToHex(d.frame.substr(2)), testing::ToHex(KissFrame(c.sent).substr(2)));
    }
  }
}

// Without text the decision is the same but for its monitor text, its lines and the bytes of
// its TNC-mode writes: over every row of the engine's tables, with port B closed, a TNC and a
// second KISS TNC, with protections on and with a frame held back.
TEST(DecideHeardFrame, WithoutTextDecidesAlike) {
  std::vector<testing::EngineRow> rows = testing::EveryEngineRow();
  rows.push_back({"hop limit", "HOPLIMIT 1\r\n", "SRC>APRS,WIDE3-3:>a"});
  rows.push_back({"direct only", "DIRECTONLY ON\r\n", "SRC>APRS,RPT*,WIDE2-1:>a"});
  for (const testing::EngineRow& row : rows) {
    for (const char* modeB : {"", "TNC", "0300000000000000"}) {
      SCOPED_TRACE(row.what + " / port B " + modeB);
      Judge judge(row.extraIni, modeB);
      const Bytes frame = KissFrame(row.received);
      for (bool heldBefore : {false, true}) {
        if (heldBefore) judge.filter.Record(judge.Decide(frame).frame, 7);
        HeardDecision full = judge.Decide(frame);
        HeardDecision bare = judge.Decide(frame, /*text=*/false);
        EXPECT_EQ(bare.verdict, full.verdict);
        EXPECT_EQ(bare.reason, full.reason);
        EXPECT_EQ(bare.number, full.number);
        EXPECT_EQ(bare.subPort, full.subPort);
        EXPECT_EQ(testing::ToHex(bare.frame), testing::ToHex(full.frame));
        EXPECT_EQ(bare.firstSent, full.firstSent);
        EXPECT_EQ(bare.copiesFrom, full.copiesFrom);
        ASSERT_EQ(bare.writes.size(), full.writes.size());
        for (size_t i = 0; i < full.writes.size(); ++i) {
          EXPECT_EQ(bare.writes[i].port, full.writes[i].port);
          EXPECT_EQ(bare.writes[i].subPort, full.writes[i].subPort);
          EXPECT_EQ(testing::ToHex(bare.writes[i].bytes),
                    full.writes[i].kissCopy() ? testing::ToHex(full.writes[i].bytes) : "");
        }
        ASSERT_EQ(bare.counterChanges.size(), full.counterChanges.size());
        for (size_t i = 0; i < full.counterChanges.size(); ++i) {
          EXPECT_EQ(bare.counterChanges[i].subPort, full.counterChanges[i].subPort);
          EXPECT_EQ(bare.counterChanges[i].amount, full.counterChanges[i].amount);
        }
        EXPECT_TRUE(bare.monitorText.empty());
        for (const Bytes& line : bare.lines) {
          EXPECT_EQ(line.find(text::kHeard), Bytes::npos) << line;
          EXPECT_NE(line.rfind("OUT", 0), 0u) << line;
        }
      }
    }
  }
}

TEST(DecisionWords, ReadBackAsTheyAreWritten) {
  for (Verdict v : {Verdict::kSent, Verdict::kHeldBack, Verdict::kNotRepeated, Verdict::kNotUi,
                    Verdict::kDelayed}) {
    EXPECT_EQ(VerdictOfWord(VerdictWord(v)), v);
  }
  for (int r = static_cast<int>(Reason::kOwnCall); r < static_cast<int>(kReasonCount); ++r) {
    SCOPED_TRACE(r);
    EXPECT_FALSE(ReasonWord(static_cast<Reason>(r)).empty());
    EXPECT_EQ(ReasonOfWord(ReasonWord(static_cast<Reason>(r))), static_cast<Reason>(r));
  }
  EXPECT_EQ(ReasonOfWord(""), std::nullopt);
  EXPECT_EQ(VerdictOfWord("repeated"), std::nullopt);
}

}  // namespace
}  // namespace skyrelay::app
