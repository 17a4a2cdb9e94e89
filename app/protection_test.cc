// The channel protections through the heard-frame decision, with a clock the tests set:
// frames in, verdict, reason and the frame sent out, each protection at its limit and one
// over, and how each meets duplicate suppression. What a decision leaves in the tables is
// recorded as the Station records it (RecordDecision).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/decision.h"
#include "app/stage.h"
#include "ax25/monitor.h"
#include "config/settings.h"
#include "tests/support/engine_cases.h"
#include "tests/support/frame_builder.h"
#include "tests/support/hex.h"

namespace skyrelay::app {
namespace {

using testing::KissFrame;

// A station's deciding state: the engine's base configuration (HOLD 30) plus `extra`, port A
// KISS on sub-port 0, the duplicate filter and the protections' tables, and a clock in
// seconds.
struct Channel {
  explicit Channel(const std::string& extra)
      : settings(config::LoadSettings(std::string(testing::kEngineBaseIni) + extra)),
        filter(settings.config.hold),
        state{repeater::RepeatCounts(settings.config.protection.sourceRate,
                                     settings.config.protection.stationRate),
              {}} {
    EXPECT_FALSE(settings.error);
    EXPECT_TRUE(settings.ignoredKeys.empty());
  }
  HeardContext Context(double seconds) const {
    HeardContext context{settings.config, filter, targets, &state, Millis(seconds)};
    context.stages = stages;
    return context;
  }
  static int64_t Millis(double seconds) { return static_cast<int64_t>(seconds * 1000 + 0.5); }
  // Decides on `text` heard at `seconds` and records what the Station would.
  HeardDecision Hear(const std::string& text, double seconds = 0) {
    const Bytes frame = KissFrame(text);
    HeardDecision d = DecideHeardFrame(Context(seconds), frame);
    RecordDecision(d, ax25::HeardFrame(frame), config::kLinkA, settings.config, filter, state,
                   Millis(seconds), 0, stages);
    return d;
  }
  // The holds ended by `seconds`, each decided and recorded.
  std::vector<HeardDecision> EndHolds(double seconds) {
    std::vector<HeardDecision> out;
    for (const repeater::HeldRepeat& held : state.held.TakeDue(Millis(seconds))) {
      out.push_back(DecideHoldEnded(Context(seconds), held));
      RecordDecision(out.back(), ax25::HeardFrame(held.heard), held.port, settings.config,
                     filter, state, Millis(seconds), 0, stages);
    }
    return out;
  }

  config::Settings settings;
  repeater::DuplicateFilter filter;
  repeater::ProtectionState state;
  // The stages a run of these settings takes; none: every stage.
  const ActiveStages* stages = nullptr;
  // The links as deciding sees them; the contexts point at them.
  const std::array<link::FanOutTarget, 2> targets{
      link::FanOutTarget{'A', link::LinkMode::kKiss, settings.config.links[0].subPortMask},
      link::FanOutTarget{'B', link::LinkMode::kClosed, ""}};
};

// The path of the frame sent, as the builder writes it ("" when none is to be sent).
std::string SentPath(const HeardDecision& d) {
  if (d.verdict != Verdict::kSent && d.verdict != Verdict::kHeldBack &&
      d.verdict != Verdict::kDelayed) {
    return "";
  }
  return testing::ExplicitText(d.frame);
}

struct Row {
  const char* what;
  const char* ini;
  const char* heard;
  Verdict verdict;
  Reason reason;
  const char* sent;  // builder text of the frame sent, "" for none
};

void CheckRows(const std::vector<Row>& rows) {
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.what) + ": " + r.heard);
    Channel channel(r.ini);
    HeardDecision d = channel.Hear(r.heard);
    EXPECT_EQ(VerdictWord(d.verdict), VerdictWord(r.verdict));
    EXPECT_EQ(ReasonWord(d.reason), ReasonWord(r.reason));
    EXPECT_EQ(SentPath(d), std::string(r.sent).empty()
                               ? std::string()
                               : testing::ExplicitText(KissFrame(r.sent)));
  }
}

TEST(HopLimit, TrapsDropsOrClampsEntriesAskingForMoreHops) {
  const char* trap = "HOPLIMIT 2\r\n";
  const char* drop = "HOPLIMIT 2\r\nHOPACTION DROP\r\n";
  const char* clamp = "hoplimit 2\r\nhopaction clamp\r\n";
  CheckRows({
      {"no limit: as ever", "", "SRC>APRS,WIDE7-7:>a", Verdict::kSent, Reason::kFlood,
       "SRC>APRS,OWN-1*,WIDE7-6:>a"},
      {"exactly the limit", trap, "SRC>APRS,WIDE2-2:>a", Verdict::kSent, Reason::kFlood,
       "SRC>APRS,OWN-1*,WIDE2-1:>a"},
      {"one hop number over", trap, "SRC>APRS,WIDE3-1:>a", Verdict::kSent, Reason::kHopTrap,
       "SRC>APRS,OWN-1*:>a"},
      {"one hop left over", trap, "SRC>APRS,WIDE2-3:>a", Verdict::kSent, Reason::kHopTrap,
       "SRC>APRS,OWN-1*:>a"},
      {"trap is the default", trap, "SRC>APRS,WIDE7-7:>a", Verdict::kSent, Reason::kHopTrap,
       "SRC>APRS,OWN-1*:>a"},
      {"trapped after another digipeater", trap, "SRC>APRS,RPT*,WIDE7-6:>a", Verdict::kSent,
       Reason::kHopTrap, "SRC>APRS,RPT*,OWN-1*:>a"},
      {"entries after the trapped one stay", trap, "SRC>APRS,WIDE7-7,WIDE2-2:>a",
       Verdict::kSent, Reason::kHopTrap, "SRC>APRS,OWN-1*,WIDE2-2:>a"},
      {"trace alias trapped", trap, "SRC>APRS,TRACE7-7:>a", Verdict::kSent, Reason::kHopTrap,
       "SRC>APRS,OWN-1*:>a"},
      {"no hop number, too many left", trap, "SRC>APRS,WIDE-3:>a", Verdict::kSent,
       Reason::kHopTrap, "SRC>APRS,OWN-1*:>a"},
      {"HOPLIMIT 7 lets WIDE7-7 through", "HOPLIMIT 7\r\n", "SRC>APRS,WIDE7-7:>a",
       Verdict::kSent, Reason::kFlood, "SRC>APRS,OWN-1*,WIDE7-6:>a"},
      {"drop over the limit", drop, "SRC>APRS,WIDE3-3:>a", Verdict::kNotRepeated,
       Reason::kHopDrop, ""},
      {"drop leaves the limit alone", drop, "SRC>APRS,WIDE2-2:>a", Verdict::kSent,
       Reason::kFlood, "SRC>APRS,OWN-1*,WIDE2-1:>a"},
      {"clamp both numbers", clamp, "SRC>APRS,WIDE7-7:>a", Verdict::kSent, Reason::kHopClamp,
       "SRC>APRS,OWN-1*,WIDE2-1:>a"},
      {"clamp the hops left", clamp, "SRC>APRS,WIDE2-5:>a", Verdict::kSent, Reason::kHopClamp,
       "SRC>APRS,OWN-1*,WIDE2-1:>a"},
      {"clamp the hop number", clamp, "SRC>APRS,WIDE5-1:>a", Verdict::kSent, Reason::kHopClamp,
       "SRC>APRS,OWN-1*,WIDE2*:>a"},
      {"clamp two digits", clamp, "SRC>APRS,WIDE12-2:>a", Verdict::kSent, Reason::kHopClamp,
       "SRC>APRS,OWN-1*,WIDE2-1:>a"},
      {"clamp a trace path", clamp, "SRC>APRS,RPT*,TRACE7-6:>a", Verdict::kSent,
       Reason::kHopClamp, "SRC>APRS,RPT*,OWN-1*,TRACE2-1:>a"},
      {"aliases are not hops", "HOPLIMIT 1\r\n", "SRC>APRS,RELAY:>a", Verdict::kSent,
       Reason::kAlias, "SRC>APRS,OWN-1*:>a"},
      {"directions are not hops", "HOPLIMIT 1\r\n", "SRC>APRS,WIDE-8:>a", Verdict::kSent,
       Reason::kDirection, "SRC>APRS,RLY,WIDE2-2:>a"},
  });
}

TEST(HopLimit, ATrappedOrClampedFrameIsStillADuplicate) {
  for (const char* ini : {"HOPLIMIT 2\r\n", "HOPLIMIT 2\r\nHOPACTION CLAMP\r\n"}) {
    SCOPED_TRACE(ini);
    Channel channel(ini);
    HeardDecision first = channel.Hear("SRC>APRS,WIDE7-7:>a", 0);
    EXPECT_EQ(first.verdict, Verdict::kSent);
    HeardDecision again = channel.Hear("SRC>APRS,RPT*,WIDE7-6:>a", 1);
    EXPECT_EQ(again.verdict, Verdict::kHeldBack);
    EXPECT_EQ(again.reason, first.reason);
  }
  // The console says what the limit did.
  Channel channel("HOPLIMIT 2\r\n");
  HeardDecision d = channel.Hear("SRC>APRS,WIDE7-7:>a");
  EXPECT_EQ(d.lines, (std::vector<Bytes>{"", " IN:SRC>APRS,WIDE7-7/0:>a",
                                         "HOP LIMIT 2: WIDE7-7 TRAPPED",
                                         "OUTA:SRC>APRS,OWN-1*/0:>a"}));
}

TEST(DirectOnly, RepeatsOnlyWhatIsHeardFromTheSender) {
  const char* on = "DIRECTONLY ON\r\n";
  CheckRows({
      {"own call, direct", on, "SRC>APRS,OWN-1:>a", Verdict::kSent, Reason::kOwnCall,
       "SRC>APRS,OWN-1*:>a"},
      {"flood, direct", on, "SRC>APRS,WIDE2-2:>a", Verdict::kSent, Reason::kFlood,
       "SRC>APRS,OWN-1*,WIDE2-1:>a"},
      {"flood after a digipeater", on, "SRC>APRS,RPT*,WIDE2-1:>a", Verdict::kNotRepeated,
       Reason::kNotDirect, ""},
      {"own call after a digipeater", on, "SRC>APRS,RPT*,OWN-1:>a", Verdict::kNotRepeated,
       Reason::kNotDirect, ""},
      {"not ours keeps its reason", on, "SRC>APRS,RPT*,OTHER:>a", Verdict::kNotRepeated,
       Reason::kNotOurs, ""},
      {"DIRECTONLY OFF", "DIRECTONLY ON\r\nDIRECTONLY OFF\r\n", "SRC>APRS,RPT*,WIDE2-1:>a",
       Verdict::kSent, Reason::kFlood, "SRC>APRS,OWN-1*,WIDE2*:>a"},
  });
}

// One frame of a sequence: heard at `at` seconds.
struct Step {
  double at;
  const char* heard;
  Verdict verdict;
  Reason reason;
};

void CheckSequence(const std::string& ini, const std::vector<Step>& steps) {
  Channel channel(ini);
  for (const Step& s : steps) {
    SCOPED_TRACE(std::to_string(s.at) + " s: " + s.heard);
    HeardDecision d = channel.Hear(s.heard, s.at);
    EXPECT_EQ(VerdictWord(d.verdict), VerdictWord(s.verdict));
    EXPECT_EQ(ReasonWord(d.reason), ReasonWord(s.reason));
  }
}

// With every protection on, the first stage that ends the decision gives its reason: the
// order of the stages is the station's behaviour.
TEST(Stages, TheFirstStageToEndTheDecisionGivesItsReason) {
  const std::string all =
      "DIRECTONLY ON\r\nHOPLIMIT 2\r\nHOPACTION DROP\r\nSRCRATE 1 60\r\nRATE 1 60\r\n"
      "VISCOUS 5\r\n";
  struct Case {
    std::string what;
    std::vector<Step> steps;
  };
  const std::vector<Case> cases{
      // Direct-only comes before the hop limit.
      {"heard through a digipeater, asking for too many hops",
       {{0, "AAA>APRS,RPT*,WIDE7-6:x", Verdict::kNotRepeated, Reason::kNotDirect}}},
      // The hop limit comes before the rate limits.
      {"too many hops from a source at its limit",
       {{0, "AAA>APRS,WIDE2-2:1", Verdict::kDelayed, Reason::kViscous},
        {1, "AAA>APRS,WIDE7-7:2", Verdict::kNotRepeated, Reason::kHopDrop}}},
      // A copy heard repeated during the hold is dropped before the rules look at its path,
      // even when no entry is the station's.
      {"a held frame heard repeated for someone else",
       {{0, "AAA>APRS,WIDE2-2:x", Verdict::kDelayed, Reason::kViscous},
        {1, "AAA>APRS,RPT*,OTHER:x", Verdict::kNotRepeated, Reason::kViscousDrop}}},
      // The copy heard from the sender again waits with the held one before the rate limits
      // count it.
      {"a copy of a held frame",
       {{0, "AAA>APRS,WIDE2-2:x", Verdict::kDelayed, Reason::kViscous},
        {1, "AAA>APRS,WIDE1-1:x", Verdict::kHeldBack, Reason::kViscous}}},
      // The source's limit is looked at before the station's.
      {"both rate limits reached",
       {{0, "AAA>APRS,WIDE2-2:1", Verdict::kDelayed, Reason::kViscous},
        {1, "AAA>APRS,WIDE2-2:2", Verdict::kNotRepeated, Reason::kSourceRate},
        {2, "BBB>APRS,WIDE2-2:1", Verdict::kNotRepeated, Reason::kStationRate}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CheckSequence(all, c.steps);
  }
}

TEST(RateLimit, SourceRateCountsRepeatsSentByEachSourceInTheWindow) {
  CheckSequence("SRCRATE 2 30\r\n",
                {
                    {0, "AAA>APRS,WIDE2-2:1", Verdict::kSent, Reason::kFlood},
                    {10, "AAA>APRS,WIDE2-2:2", Verdict::kSent, Reason::kFlood},
                    // The limit reached: the third in 30 s is not repeated.
                    {20, "AAA>APRS,WIDE2-2:3", Verdict::kNotRepeated, Reason::kSourceRate},
                    // Another source, and another SSID, count on their own.
                    {20, "BBB>APRS,WIDE2-2:1", Verdict::kSent, Reason::kFlood},
                    {21, "AAA-1>APRS,WIDE2-2:1", Verdict::kSent, Reason::kFlood},
                    {29.999, "AAA>APRS,WIDE2-2:4", Verdict::kNotRepeated, Reason::kSourceRate},
                    // 30 s after the first repeat it has left the window.
                    {30, "AAA>APRS,WIDE2-2:5", Verdict::kSent, Reason::kFlood},
                    {31, "AAA>APRS,WIDE2-2:6", Verdict::kNotRepeated, Reason::kSourceRate},
                    // A frame held back was never sent: 3 is not a duplicate, and 2 still is.
                    {40, "AAA>APRS,RPT*,WIDE2-1:3", Verdict::kSent, Reason::kFlood},
                    {41, "AAA>APRS,RPT*,WIDE2-1:5", Verdict::kHeldBack, Reason::kFlood},
                });
}

TEST(RateLimit, StationRateCountsEveryRepeatAndNotTheDuplicates) {
  CheckSequence("RATE 2 60\r\n",
                {
                    {0, "AAA>APRS,WIDE2-2:1", Verdict::kSent, Reason::kFlood},
                    // A duplicate is held back and counts for nothing.
                    {1, "AAA>APRS,RPT*,WIDE2-1:1", Verdict::kHeldBack, Reason::kFlood},
                    {2, "BBB>APRS,RELAY:1", Verdict::kSent, Reason::kAlias},
                    {3, "CCC>APRS,OWN-1:1", Verdict::kNotRepeated, Reason::kStationRate},
                    {59.999, "DDD>APRS,WIDE2-2:1", Verdict::kNotRepeated, Reason::kStationRate},
                    {60, "DDD>APRS,WIDE2-2:1", Verdict::kSent, Reason::kFlood},
                });
  // Both limits: the source's is asked first.
  CheckSequence("SRCRATE 1 30\r\nRATE 1 30\r\n",
                {
                    {0, "AAA>APRS,WIDE2-2:1", Verdict::kSent, Reason::kFlood},
                    {1, "AAA>APRS,WIDE2-2:2", Verdict::kNotRepeated, Reason::kSourceRate},
                    {1, "BBB>APRS,WIDE2-2:1", Verdict::kNotRepeated, Reason::kStationRate},
                });
}

TEST(RateLimit, TheTableOfSourcesStaysBoundedAndForgetsTheOldestFirst) {
  repeater::RepeatCounts counts(repeater::RateLimit{3, 60}, repeater::RateLimit{5, 60});
  auto source = [](int n) { return "S" + std::to_string(n); };
  for (int n = 0; n < 1000; ++n) {
    counts.Record(source(n), 1000 + n);
    ASSERT_LE(counts.sources(), repeater::RepeatCounts::kSources);
  }
  // The last 128 sources are remembered; the one before them was the oldest and is gone.
  EXPECT_EQ(counts.SentBy(source(999), 2000), 1u);
  EXPECT_EQ(counts.SentBy(source(1000 - 128), 2000), 1u);
  EXPECT_EQ(counts.SentBy(source(1000 - 129), 2000), 0u);
  // No list grows past its count: the station's keeps the last 5 of 1000.
  EXPECT_EQ(counts.SentInAll(2000), 5u);
  for (int i = 0; i < 10; ++i) counts.Record(source(999), 2000 + i);
  EXPECT_EQ(counts.SentBy(source(999), 2010), 3u);
  EXPECT_LE(counts.longestList(), 5u);
}

TEST(Viscous, AHeldRepeatGoesOutWhenItsHoldEndsUnlessHeardRepeated) {
  Channel channel("VISCOUS 5\r\n");
  HeardDecision held = channel.Hear("SRC>APRS,WIDE2-2:1", 0);
  EXPECT_EQ(held.verdict, Verdict::kDelayed);
  EXPECT_EQ(held.reason, Reason::kViscous);
  EXPECT_EQ(KissCopies(held), 0u);
  EXPECT_EQ(held.lines.back(), "VISCOUS DELAY: HELD FOR 5 S");
  // The sender again, directly: a copy of the held frame.
  HeardDecision copy = channel.Hear("SRC>APRS,WIDE2-2:1", 1);
  EXPECT_EQ(copy.verdict, Verdict::kHeldBack);
  EXPECT_EQ(copy.reason, Reason::kViscous);

  EXPECT_TRUE(channel.EndHolds(4.999).empty());
  std::vector<HeardDecision> ended = channel.EndHolds(5);
  ASSERT_EQ(ended.size(), 1u);
  EXPECT_EQ(ended[0].verdict, Verdict::kSent);
  EXPECT_EQ(ended[0].reason, Reason::kViscous);
  EXPECT_EQ(ended[0].lines,
            (std::vector<Bytes>{"", "DELAYED:SRC>APRS,WIDE2-2/0:1", "OUTA:SRC>APRS,OWN-1*,WIDE2-1/0:1"}));
  EXPECT_TRUE(channel.state.held.held().empty());
  // Sent: now the duplicate filter holds it back.
  EXPECT_EQ(channel.Hear("SRC>APRS,RPT*,WIDE2-1:1", 6).verdict, Verdict::kHeldBack);
}

TEST(Viscous, ACopyHeardThroughAnotherDigipeaterDropsTheHeldRepeat) {
  // Whether or not the copy is one the station would repeat.
  for (const char* copy : {"SRC>APRS,RPT*,WIDE2-1:1", "SRC>APRS,RPT*,RPT2*:1",
                           "SRC>APRS,RPT*,OTHER:1"}) {
    SCOPED_TRACE(copy);
    Channel channel("VISCOUS 5\r\n");
    EXPECT_EQ(channel.Hear("SRC>APRS,WIDE2-2:1", 0).verdict, Verdict::kDelayed);
    HeardDecision d = channel.Hear(copy, 2);
    EXPECT_EQ(d.verdict, Verdict::kNotRepeated);
    EXPECT_EQ(d.reason, Reason::kViscousDrop);
    EXPECT_EQ(d.lines.back(), "VISCOUS DELAY: HEARD REPEATED, HELD FRAME DROPPED");
    // Every copy until the hold would have ended is dropped too; then the key is free.
    EXPECT_EQ(channel.Hear("SRC>APRS,WIDE2-2:1", 3).reason, Reason::kViscousDrop);
    EXPECT_TRUE(channel.EndHolds(5).empty());
    EXPECT_EQ(channel.Hear("SRC>APRS,WIDE2-2:1", 6).verdict, Verdict::kDelayed);
  }
}

TEST(Viscous, AFullHoldSendsAtOnceAndRateLimitsCountTheHeld) {
  Channel channel("VISCOUS 5\r\n");
  for (size_t n = 0; n < repeater::ViscousHold::kCapacity; ++n) {
    ASSERT_EQ(channel.Hear("SRC>APRS,WIDE2-2:" + std::to_string(n), 0).verdict, Verdict::kDelayed);
  }
  HeardDecision full = channel.Hear("SRC>APRS,WIDE2-2:last", 0);
  EXPECT_EQ(full.verdict, Verdict::kSent);
  EXPECT_EQ(full.reason, Reason::kViscousFull);
  EXPECT_EQ(KissCopies(full), 1u);
  EXPECT_EQ(channel.state.held.held().size(), repeater::ViscousHold::kCapacity);

  // A held repeat will go out inside the window: it counts against the limit.
  CheckSequence("VISCOUS 5\r\nSRCRATE 1 30\r\n",
                {
                    {0, "AAA>APRS,WIDE2-2:1", Verdict::kDelayed, Reason::kViscous},
                    {1, "AAA>APRS,WIDE2-2:2", Verdict::kNotRepeated, Reason::kSourceRate},
                    // Dropped, it counts no more.
                    {2, "AAA>APRS,RPT*,WIDE2-1:1", Verdict::kNotRepeated, Reason::kViscousDrop},
                    {3, "AAA>APRS,WIDE2-2:3", Verdict::kDelayed, Reason::kViscous},
                });
}

TEST(Viscous, TheHoldsEndIsDecidedAgainstTheLimitsAndTheFilterThen) {
  Channel channel("VISCOUS 5\r\nSRCRATE 1 30\r\n");
  ASSERT_EQ(channel.Hear("AAA>APRS,WIDE2-2:1", 0).verdict, Verdict::kDelayed);
  // Sent meanwhile by another way (a repeat the station made while its hold was full).
  channel.state.counts.Record(repeater::SourceOf(KissFrame("AAA>APRS:x")), 1000);
  std::vector<HeardDecision> ended = channel.EndHolds(5);
  ASSERT_EQ(ended.size(), 1u);
  EXPECT_EQ(ended[0].verdict, Verdict::kNotRepeated);
  EXPECT_EQ(ended[0].reason, Reason::kSourceRate);

  Channel filtered("VISCOUS 5\r\n");
  ASSERT_EQ(filtered.Hear("AAA>APRS,WIDE2-2:1", 0).verdict, Verdict::kDelayed);
  filtered.filter.Record(KissFrame("AAA>APRS,OWN-1*:1"), 7);
  ended = filtered.EndHolds(5);
  ASSERT_EQ(ended.size(), 1u);
  EXPECT_EQ(ended[0].verdict, Verdict::kHeldBack);
  EXPECT_EQ(ended[0].firstSent, std::optional<int64_t>(7));
}

}  // namespace
}  // namespace skyrelay::app

namespace skyrelay::app {
namespace {

// Everything a decision says, as one text, to compare two decisions whole.
std::string Whole(const HeardDecision& d) {
  std::string s = std::string(VerdictWord(d.verdict)) + " " + std::string(ReasonWord(d.reason)) +
                  " " + std::to_string(d.number) + " " + std::to_string(d.subPort) + " [" +
                  d.monitorText + "] [" + testing::ToHex(d.frame) + "] " +
                  (d.firstSent ? std::to_string(*d.firstSent) : "-") + " " +
                  std::to_string(d.copiesFrom);
  for (const link::PortWrite& w : d.writes) {
    s += " w" + std::to_string(w.port) + "/" + std::to_string(w.subPort) + "/" +
         std::to_string(w.linesBefore) + w.letter + ":" + testing::ToHex(w.bytes);
  }
  for (const CounterChange& c : d.counterChanges) {
    s += " c" + std::to_string(c.subPort) + "/" + std::to_string(c.amount) + "/" +
         std::to_string(c.writesNeeded);
  }
  for (const Bytes& line : d.lines) s += " | " + line;
  return s;
}

// A run leaves out the stages its settings switch off: over traffic that meets every
// protection, the run's lists decide and record exactly as the whole lists do, with each
// protection alone, all of them and none.
TEST(Stages, ARunsListsDecideAsTheWholeLists) {
  const char* const settings[] = {
      "",
      "DIRECTONLY ON\r\n",
      "HOPLIMIT 2\r\nHOPACTION DROP\r\n",
      "HOPLIMIT 2\r\nHOPACTION CLAMP\r\n",
      "HOPLIMIT 1\r\n",
      "SRCRATE 2 60\r\n",
      "RATE 3 60\r\n",
      "VISCOUS 5\r\n",
      "DIRECTONLY ON\r\nHOPLIMIT 2\r\nSRCRATE 2 60\r\nRATE 3 60\r\nVISCOUS 5\r\n",
  };
  // Heard at one second apart: floods, a trace, too many hops, copies heard again and heard
  // repeated, a busy source, frames not for the station.
  const char* const heard[] = {
      "AAA>APRS,WIDE2-2:1",       "AAA>APRS,WIDE2-2:2",     "AAA>APRS,WIDE7-7:3",
      "AAA>APRS,RPT*,WIDE2-1:1",  "AAA>APRS,WIDE2-2:1",     "BBB>APRS,TRACE3-3:1",
      "CCC>APRS,RPT*,WIDE7-6:x",  "AAA>APRS,WIDE2-2:4",     "DDD>APRS,OTHER:1",
      "EEE>APRS,WIDE1-1:1",       "EEE>APRS,WIDE1-1:1",     "FFF>APRS,N0CALL-10,WIDE2-2:1",
      "AAA>APRS,WIDE2-2:5",       "GGG>APRS:no path",       "BBB>APRS,RPT*,TRACE3-2:1",
  };
  for (const char* ini : settings) {
    SCOPED_TRACE(ini);
    Channel whole(ini);
    Channel run(ini);
    const ActiveStages active = ActiveStagesOf(run.settings.config);
    run.stages = &active;
    double at = 0;
    for (const char* text : heard) {
      SCOPED_TRACE(text);
      EXPECT_EQ(Whole(run.Hear(text, at)), Whole(whole.Hear(text, at)));
      at += 1;
    }
    // The holds end, and what they leave.
    const std::vector<HeardDecision> wholeEnds = whole.EndHolds(at + 10);
    const std::vector<HeardDecision> runEnds = run.EndHolds(at + 10);
    ASSERT_EQ(runEnds.size(), wholeEnds.size());
    for (size_t i = 0; i < runEnds.size(); ++i) EXPECT_EQ(Whole(runEnds[i]), Whole(wholeEnds[i]));
    for (const char* text : heard) {
      SCOPED_TRACE(text);
      EXPECT_EQ(Whole(run.Hear(text, at + 11)), Whole(whole.Hear(text, at + 11)));
    }
  }
}

}  // namespace
}  // namespace skyrelay::app
