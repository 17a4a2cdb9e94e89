// The catalogue of reasons: every reason has its entry, every reader finds it, and the man
// page lists exactly its words.
#include "app/reasons.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace skyrelay::app {
namespace {

TEST(ReasonCatalogue, EveryReasonHasItsWordBothWays) {
  for (size_t i = 0; i < kReasonCount; ++i) {
    const Reason reason = static_cast<Reason>(i);
    const ReasonEntry& e = Describe(reason);
    SCOPED_TRACE(std::string(e.word));
    EXPECT_EQ(e.reason, reason);
    if (reason == Reason::kNone) {
      EXPECT_EQ(ReasonOfWord(""), std::nullopt);
      continue;
    }
    EXPECT_EQ(ReasonOfWord(ReasonWord(reason)), reason);
    EXPECT_NE(e.metric, MetricGroup::kNone);
    // The words are what the records and the metrics carry: lower case and underscores.
    EXPECT_EQ(e.word.find_first_not_of("abcdefghijklmnopqrstuvwxyz_"), std::string_view::npos);
  }
  EXPECT_EQ(ReasonOfWord("sent"), std::nullopt);
  EXPECT_EQ(ReasonOfWord("own_call "), std::nullopt);
}

// A place-holder the dry run does not know would be said as it is written.
TEST(ReasonCatalogue, DryRunSentencesUseOnlyKnownPlaceHolders) {
  const std::set<std::string> known{"entry", "source", "hoplimit", "srcrate", "rate", "viscous"};
  for (const ReasonEntry& e : kReasonCatalogue) {
    SCOPED_TRACE(std::string(e.word));
    for (size_t open = e.dryRun.find('{'); open != std::string_view::npos;
         open = e.dryRun.find('{', open + 1)) {
      const size_t close = e.dryRun.find('}', open);
      ASSERT_NE(close, std::string_view::npos);
      EXPECT_TRUE(known.count(std::string(e.dryRun.substr(open + 1, close - open - 1))));
    }
  }
}

// The bold words of skyrelay-events(5) from the line `from` to the next ".TP" or ".SS".
std::set<std::string> ManPageWords(const std::string& from) {
  std::ifstream in(std::string(SKYRELAY_SOURCE_DIR) + "/man/skyrelay-events.5");
  std::string line;
  bool inside = false;
  std::set<std::string> words;
  while (std::getline(in, line)) {
    if (!inside) {
      inside = line == from;
      continue;
    }
    if (line.starts_with(".TP") || line.starts_with(".SS")) break;
    std::istringstream fields(line);
    std::string macro, word;
    fields >> macro >> word;
    if (macro != ".B" && macro != ".BR") continue;
    if (word.find_first_not_of("abcdefghijklmnopqrstuvwxyz_0123456789") == std::string::npos) {
      words.insert(word);
    }
  }
  return words;
}

TEST(ReasonCatalogue, TheManPageListsExactlyTheCatalogueWords) {
  std::set<std::string> catalogue;
  for (const ReasonEntry& e : kReasonCatalogue) {
    if (!e.word.empty()) catalogue.insert(std::string(e.word));
  }
  std::set<std::string> page = ManPageWords(".B reason");
  ASSERT_FALSE(page.empty()) << "no .B reason paragraph in man/skyrelay-events.5";
  // The paragraph also names the record's other members and the verdict without a reason.
  for (const char* other : {"number", "hold_ended", "not_ui"}) page.erase(other);
  EXPECT_EQ(page, catalogue);
}

TEST(ReasonCatalogue, EveryGateReasonHasItsWordAndTheManPageListsThem) {
  std::set<std::string> up, down;
  for (const GateReasonEntry& e : kGateCatalogue) {
    const std::string word(igate::ReasonWord(e.reason));
    SCOPED_TRACE(word);
    if (e.way == GateWay::kNone) {
      EXPECT_EQ(GateReasonOfWord(word), std::nullopt);  // a server line's kind, no decision
      continue;
    }
    EXPECT_EQ(GateReasonOfWord(word), e.reason);
    EXPECT_EQ(word.find_first_not_of("abcdefghijklmnopqrstuvwxyz_0123456789"), std::string::npos);
    if (e.way != GateWay::kDown) up.insert(word);
    if (e.way != GateWay::kUp) down.insert(word);
  }
  EXPECT_EQ(GateReasonOfWord("packet"), std::nullopt);
  EXPECT_EQ(GateReasonOfWord("gated "), std::nullopt);

  std::set<std::string> heard = ManPageWords(".B gate");
  ASSERT_FALSE(heard.empty()) << "no .B gate paragraph in man/skyrelay-events.5";
  for (const char* other : {"gate_line", "hold_ended"}) heard.erase(other);
  EXPECT_EQ(heard, up);
  // A packet that is no message is counted, never recorded.
  down.erase("not_message");
  std::set<std::string> internet = ManPageWords(".SS kind \"internet_packet\"");
  for (const char* other : {"text", "gate", "sent_text", "copies"}) internet.erase(other);
  EXPECT_EQ(internet, down);
}

}  // namespace
}  // namespace skyrelay::app
