#include "repeater/duplicates.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "tests/support/frame_builder.h"
#include "tests/support/hex.h"
#include "util/number.h"

namespace skyrelay::repeater {
namespace {

using testing::Hex;
using testing::KissFrame;
using testing::ToHex;

TEST(DuplicateKey, AddressesAndTheWholeInformationField) {
  struct Case {
    const char* name;
    const char* frame;
    const char* key;
  };
  const Case cases[] = {
      {"one digipeater",
       "C0 00 82 A0 A4 A6 40 40 60 9C 9E 86 98 AA 8A 74 AE 92 88 8A 62 40 63 03 F0 41 42 0D C0",
       "82 A0 A4 A6 40 40 60 9C 9E 86 98 AA 8A 74 41 42 0D"},
      {"no digipeater", "C0 00 82 A0 A4 A6 40 40 60 9C 9E 86 98 AA 8A 75 03 F0 41 42 0D C0",
       "82 A0 A4 A6 40 40 60 9C 9E 86 98 AA 8A 75 41 42 0D"},
      {"one information byte", "C0 00 82 A0 A4 A6 40 40 60 9C 9E 86 98 AA 8A 75 03 F0 41 C0",
       "82 A0 A4 A6 40 40 60 9C 9E 86 98 AA 8A 75 41"},
      {"empty information field", "C0 00 82 A0 A4 A6 40 40 60 9C 9E 86 98 AA 8A 75 03 F0 C0",
       "82 A0 A4 A6 40 40 60 9C 9E 86 98 AA 8A 75"},
      {"pair at the very end, no closing FEND",
       "C0 00 82 A0 A4 A6 40 40 60 9C 9E 86 98 AA 8A 75 03 F0",
       "82 A0 A4 A6 40 40 60 9C 9E 86 98 AA 8A 75"},
      {"first pair wins, a later one is information",
       "C0 00 82 A0 A4 A6 40 40 60 9C 9E 86 98 AA 8A 75 03 F0 03 F0 41 42 C0",
       "82 A0 A4 A6 40 40 60 9C 9E 86 98 AA 8A 75 03 F0 41 42"},
      {"no pair: everything between command byte and FEND", "C0 00 82 A0 A4 A6 40 40 60 01 02 C0",
       "82 A0 A4 A6 40 40 60 01 02"},
      {"shorter than 16 bytes", "C0 00 41 C0", "41"},
      {"pair inside the addresses", "C0 00 03 F0 41 42 43 C0", "03 F0 41 42 43 C0 41 42 43"},
      {"nothing", "", ""},
      {"one byte", "C0", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ToHex(DuplicateKey(Hex(c.frame))), c.key);
  }
}

TEST(DuplicateKey, PathAndPortDoNotCountAddressesAndInformationDo) {
  const Bytes base = DuplicateKey(KissFrame("NOCLUE-10>APRS,WIDE1-1,WIDE2-2:>Test\r"));
  struct Case {
    const char* frame;
    bool same;
  };
  const Case cases[] = {
      {"NOCLUE-10>APRS,RELAY*,WIDE2-2:>Test\r", true},
      {"NOCLUE-10>APRS,N0CALL-1*,WIDE1-1*,WIDE2-1:>Test\r", true},
      {"NOCLUE-10>APRS/7:>Test\r", false},  // no digipeater: end bit on the source SSID byte
      {"NOCLUE-10>APRS,WIDE2-2/3:>Test\r", true},
      {"NOCLUE-10>APRS,WIDE1-1,WIDE2-2:>Test!", false},  // last information byte differs
      {"NOCLUE-10>APRS,WIDE1-1,WIDE2-2:>Tesu\r", false},
      {"NOCLUE-10>APRS,WIDE1-1,WIDE2-2:>Test", false},  // one byte shorter
      {"NOCLUE-11>APRS,WIDE1-1,WIDE2-2:>Test\r", false},
      {"NOCLUE-10>APRS-1,WIDE1-1,WIDE2-2:>Test\r", false},
      {"NOCLUE>APRS,WIDE1-1:>Test\r", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frame);
    EXPECT_EQ(DuplicateKey(KissFrame(c.frame)) == base, c.same);
  }
  // A frame heard with the H bit on the source byte differs from one without it.
  Bytes withH = KissFrame("NOCLUE-10>APRS,WIDE1-1:>Test\r");
  withH[15] = static_cast<char>(withH[15] | 0x80);
  EXPECT_NE(DuplicateKey(withH), base);
}

// A filter under the given HOLD text, read as start-up reads it.
class DuplicateTest : public ::testing::Test {
 protected:
  void SetUpFilter(const char* hold) { filter = DuplicateFilter(util::ReadNumber(hold)); }
  // Offers `text` to the filter; true when it is to be sent.
  bool Send(const std::string& text) { return filter.Admit(KissFrame(text)); }
  void Age(int times) {
    for (int i = 0; i < times; ++i) filter.Age();
  }
  const std::vector<DuplicateEntry>& entries() const { return filter.entries(); }

  DuplicateFilter filter;
};

TEST_F(DuplicateTest, Hold30BlocksUntilTheThirtiethAging) {
  SetUpFilter("30");
  const std::string frame = "NOCLUE-10>APRS,WIDE1-1:>Test\r";
  EXPECT_TRUE(Send(frame));
  ASSERT_EQ(entries().size(), 1u);
  EXPECT_EQ(entries()[0].holdTime, 30.0f);
  Age(10);
  // Heard again through another path: dropped, and the hold time is not renewed.
  EXPECT_FALSE(Send("NOCLUE-10>APRS,RELAY*,WIDE1-1:>Test\r"));
  EXPECT_EQ(entries()[0].holdTime, 20.0f);
  Age(19);
  EXPECT_FALSE(Send(frame));
  Age(1);
  EXPECT_TRUE(entries().empty());
  EXPECT_TRUE(Send(frame));
  ASSERT_EQ(entries().size(), 1u);
  EXPECT_EQ(entries()[0].holdTime, 30.0f);
}

// Within the hold time: messages and acks that differ only in their last characters are all
// sent; the same frame again, heard through other digipeaters, is held.
TEST_F(DuplicateTest, LastCharactersMakeADifferentFrameThePathDoesNot) {
  struct Case {
    const char* name;
    const char* first;
    const char* second;
    bool secondSent;
  };
  const Case cases[] = {
      {"two acks", "KD0ABC>APRS,WIDE2-1::KD0XYZ   :ack3", "KD0ABC>APRS,WIDE2-1::KD0XYZ   :ack4",
       true},
      {"two message numbers", "KD0ABC>APRS,WIDE2-1::KD0XYZ   :hello{01",
       "KD0ABC>APRS,WIDE2-1::KD0XYZ   :hello{02", true},
      {"the ack again through another path", "KD0ABC>APRS,WIDE2-1::KD0XYZ   :ack3",
       "KD0ABC>APRS,N0CALL-1*,WIDE2-1::KD0XYZ   :ack3", false},
      {"the message again with other H bits", "KD0ABC>APRS,RELAY,WIDE2-2::KD0XYZ   :hello{01",
       "KD0ABC>APRS,RELAY*,WIDE2-1::KD0XYZ   :hello{01", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUpFilter("30");
    EXPECT_TRUE(Send(c.first));
    EXPECT_EQ(Send(c.second), c.secondSent);
  }
}

// An entry blocks its frame until the aging that takes its hold time to 0 or below removes
// it: a whole-number HOLD of H after H agings, a fractional one after the aging that steps
// past 0 (2.5 goes 1.5, 0.5, -0.5 and is gone after the third).
TEST_F(DuplicateTest, HoldExpiresAtZeroOrBelow) {
  struct Case {
    const char* hold;
    std::vector<float> steps;  // the hold time after each aging while the entry is kept
  };
  const Case cases[] = {
      {"1", {}},
      {"3", {2, 1}},
      {"2.5", {1.5f, 0.5f}},
      {"0.25", {}},
      {"1.5", {0.5f}},
      {"2.75", {1.75f, 0.75f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("HOLD ") + c.hold);
    SetUpFilter(c.hold);
    EXPECT_TRUE(Send("NOCLUE-10>APRS:x!"));
    for (float expected : c.steps) {
      Age(1);
      ASSERT_EQ(entries().size(), 1u);
      EXPECT_EQ(entries()[0].holdTime, expected);
      EXPECT_FALSE(Send("NOCLUE-10>APRS:x!"));
    }
    Age(1);
    EXPECT_TRUE(entries().empty());
    EXPECT_TRUE(Send("NOCLUE-10>APRS:x!"));
  }
}

TEST(DuplicateHold, TextIsReadAsANumber) {
  struct Case {
    const char* hold;
    bool records;
    float holdTime;
  };
  // Beyond single range the hold time is infinite: it never runs out.
  const float kForever = std::numeric_limits<float>::infinity();
  const Case cases[] = {
      {"", false, 0},           {"0", false, 0},           {"-5", false, 0},
      {"ABC", false, 0},        {"-0.5", false, 0},        {"  7", true, 7},
      {"1E1", true, 10},        {"0.25", true, 0.25f},     {"12X", true, 12},
      {"1E39", true, kForever}, {"1E999", true, kForever},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("HOLD \"") + c.hold + "\"");
    DuplicateFilter filter(util::ReadNumber(c.hold));
    const std::string frame = KissFrame("NOCLUE-10>APRS:same\r");
    EXPECT_TRUE(filter.Admit(frame));
    // Unrecorded, both copies go out; recorded, the second is dropped.
    EXPECT_EQ(filter.Admit(frame), !c.records);
    ASSERT_EQ(filter.entries().size(), c.records ? 1u : 0u);
    if (c.records) {
      EXPECT_EQ(filter.entries()[0].holdTime, c.holdTime);
    }
  }
}

TEST_F(DuplicateTest, FullTableDropsItsOldestEntry) {
  SetUpFilter("100");
  auto frame = [](int i) { return "NOCLUE-10>APRS:frame " + std::to_string(i) + "\r"; };
  for (int i = 1; i <= static_cast<int>(DuplicateFilter::kCapacity); ++i) ASSERT_TRUE(Send(frame(i)));
  ASSERT_EQ(entries().size(), 60u);
  Age(1);  // entries 1-60 hold 99
  EXPECT_TRUE(Send(frame(61)));
  ASSERT_EQ(entries().size(), 60u);
  EXPECT_EQ(entries().back().key, DuplicateKey(KissFrame(frame(61))));
  EXPECT_EQ(entries().back().holdTime, 100.0f);
  EXPECT_EQ(entries().front().key, DuplicateKey(KissFrame(frame(2))));
  EXPECT_FALSE(Send(frame(2)));
  EXPECT_FALSE(Send(frame(61)));
  // The oldest was forgotten: it goes out again and is recorded in place of frame 2.
  EXPECT_TRUE(Send(frame(1)));
  EXPECT_TRUE(Send(frame(2)));
  EXPECT_FALSE(Send(frame(1)));
}

TEST_F(DuplicateTest, AgingRemovesZeroAndBelowAndKeepsTheOrder) {
  SetUpFilter("");
  struct Case {
    const char* name;
    std::vector<float> before;
    std::vector<float> after;  // hold times of the entries left, in order
    std::vector<int> kept;     // which entries (1-based) they are
  };
  const Case cases[] = {
      {"empty table", {}, {}, {}},
      {"ones go, others step down", {1, 2, 1, 3, 1}, {1, 2}, {2, 4}},
      {"zero and below go, whatever steps them there", {0, 3, -1, 0.5f}, {2}, {2}},
      {"all expire", {1, 1, 1}, {}, {}},
      {"a fraction stepping past zero goes", {1.25f, 0.75f, 2.5f}, {0.25f, 1.5f}, {1, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<DuplicateEntry> before;
    for (size_t i = 0; i < c.before.size(); ++i)
      before.push_back(DuplicateEntry{"k" + std::to_string(i + 1), c.before[i]});
    filter = DuplicateFilter(0, before);
    filter.Age();
    ASSERT_EQ(entries().size(), c.after.size());
    for (size_t i = 0; i < c.after.size(); ++i) {
      EXPECT_EQ(entries()[i].holdTime, c.after[i]);
      EXPECT_EQ(entries()[i].key, "k" + std::to_string(c.kept[i]));
    }
  }
}

}  // namespace
}  // namespace skyrelay::repeater
