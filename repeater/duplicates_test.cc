#include "repeater/duplicates.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "app/main_loop.h"
#include "config/parameter_table.h"
#include "app/station.h"
#include "link/link_port.h"
#include "tests/support/fake_platform.h"
#include "tests/support/frame_builder.h"

namespace skyrelay::repeater {
namespace {

using testing::FakePlatform;
using testing::Hex;
using testing::KissFrame;
using testing::ToHex;

TEST(DuplicateKey, AddressesAndInformationWithoutItsLastByte) {
  struct Case {
    const char* name;
    const char* frame;
    const char* key;
  };
  const Case cases[] = {
      {"one digipeater",
       "C0 00 82 A0 A4 A6 40 40 60 9C 9E 86 98 AA 8A 74 AE 92 88 8A 62 40 63 03 F0 41 42 0D C0",
       "82 A0 A4 A6 40 40 60 9C 9E 86 98 AA 8A 74 41 42"},
      {"no digipeater", "C0 00 82 A0 A4 A6 40 40 60 9C 9E 86 98 AA 8A 75 03 F0 41 42 0D C0",
       "82 A0 A4 A6 40 40 60 9C 9E 86 98 AA 8A 75 41 42"},
      {"one information byte", "C0 00 82 A0 A4 A6 40 40 60 9C 9E 86 98 AA 8A 75 03 F0 41 C0",
       "82 A0 A4 A6 40 40 60 9C 9E 86 98 AA 8A 75"},
      {"empty information field", "C0 00 82 A0 A4 A6 40 40 60 9C 9E 86 98 AA 8A 75 03 F0 C0",
       "82 A0 A4 A6 40 40 60 9C 9E 86 98 AA 8A 75"},
      {"pair at the very end, no closing FEND",
       "C0 00 82 A0 A4 A6 40 40 60 9C 9E 86 98 AA 8A 75 03 F0",
       "82 A0 A4 A6 40 40 60 9C 9E 86 98 AA 8A 75"},
      {"first pair wins, a later one is information",
       "C0 00 82 A0 A4 A6 40 40 60 9C 9E 86 98 AA 8A 75 03 F0 03 F0 41 42 C0",
       "82 A0 A4 A6 40 40 60 9C 9E 86 98 AA 8A 75 03 F0 41"},
      {"no pair: everything between command byte and FEND", "C0 00 82 A0 A4 A6 40 40 60 01 02 C0",
       "82 A0 A4 A6 40 40 60 01 02"},
      {"shorter than 16 bytes", "C0 00 41 C0", "41"},
      {"pair inside the addresses", "C0 00 03 F0 41 42 43 C0", "03 F0 41 42 43 C0 41 42"},
      {"nothing", "", ""},
      {"one byte", "C0", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ToHex(DuplicateKey(Hex(c.frame))), c.key);
  }
}

TEST(DuplicateKey, PathPortAndLastByteDoNotCountAddressesDo) {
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
      {"NOCLUE-10>APRS,WIDE1-1,WIDE2-2:>Test!", true},  // last information byte differs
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

// A station with port A a one-port KISS TNC on COM1 and the given HOLD text.
class DuplicateTest : public ::testing::Test {
 protected:
  void SetUpStation(const char* hold) {
    config::InitParameterTable(st.parameters);
    st.parameters.value(config::kComPortA) = "1";
    st.parameters.value(config::kPortA) = "2";
    st.parameters.value(config::kHold) = hold;
    link::OpenLinkPort(st, link::kPortA);
    ASSERT_FALSE(st.Ended());
    fp.serial.line(1).TakeWritten();
  }
  // Sends `text` through the check; true when it went out on port A.
  bool Send(const std::string& text) {
    st.workFrame = KissFrame(text);
    size_t linesBefore = fp.display.lines.size();
    SendUnlessDuplicate(st);
    bool sent = !fp.serial.line(1).TakeWritten().empty();
    // A dropped frame adds no console line.
    if (!sent) {
      EXPECT_EQ(fp.display.lines.size(), linesBefore);
    }
    return sent;
  }
  void Age(int times) {
    for (int i = 0; i < times; ++i) AgeDuplicateTable(st);
  }

  FakePlatform fp;
  app::Station st{fp.platform};
};

TEST_F(DuplicateTest, Hold30BlocksUntilTheThirtiethAging) {
  SetUpStation("30");
  const std::string frame = "NOCLUE-10>APRS,WIDE1-1:>Test\r";
  EXPECT_TRUE(Send(frame));
  ASSERT_EQ(st.duplicates.entries.size(), 1u);
  EXPECT_EQ(st.duplicates.entries[0].holdTime, 30.0f);
  Age(10);
  // Heard again through another path: dropped, and the hold time is not renewed.
  EXPECT_FALSE(Send("NOCLUE-10>APRS,RELAY*,WIDE1-1:>Test\r"));
  EXPECT_EQ(st.duplicates.entries[0].holdTime, 20.0f);
  Age(19);
  EXPECT_FALSE(Send(frame));
  Age(1);
  EXPECT_TRUE(st.duplicates.entries.empty());
  EXPECT_TRUE(Send(frame));
  ASSERT_EQ(st.duplicates.entries.size(), 1u);
  EXPECT_EQ(st.duplicates.entries[0].holdTime, 30.0f);
}

TEST_F(DuplicateTest, FractionalHoldNeverExpires) {
  SetUpStation("2.5");
  EXPECT_TRUE(Send("NOCLUE-10>APRS:x!"));
  const float steps[] = {1.5f, 0.5f, -0.5f, -0.5f, -0.5f};
  for (float expected : steps) {
    Age(1);
    ASSERT_EQ(st.duplicates.entries.size(), 1u);
    EXPECT_EQ(st.duplicates.entries[0].holdTime, expected);
  }
  Age(1000);
  EXPECT_FALSE(Send("NOCLUE-10>APRS:x?"));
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
    FakePlatform fp;
    app::Station st(fp.platform);
    config::InitParameterTable(st.parameters);
    st.parameters.value(config::kComPortA) = "1";
    st.parameters.value(config::kPortA) = "2";
    st.parameters.value(config::kHold) = c.hold;
    link::OpenLinkPort(st, link::kPortA);
    fp.serial.line(1).TakeWritten();
    for (int copy = 0; copy < 2; ++copy) {
      st.workFrame = KissFrame("NOCLUE-10>APRS:same\r");
      SendUnlessDuplicate(st);
    }
    // Unrecorded, both copies go out; recorded, the second is dropped.
    EXPECT_EQ(fp.serial.line(1).writes.size(), c.records ? 1u : 2u);
    ASSERT_EQ(st.duplicates.entries.size(), c.records ? 1u : 0u);
    if (c.records) {
      EXPECT_EQ(st.duplicates.entries[0].holdTime, c.holdTime);
    }
  }
}

TEST_F(DuplicateTest, FullTableDropsItsOldestEntry) {
  SetUpStation("100");
  auto frame = [](int i) { return "NOCLUE-10>APRS:frame " + std::to_string(i) + "\r"; };
  for (int i = 1; i <= kDuplicateCapacity; ++i) ASSERT_TRUE(Send(frame(i)));
  ASSERT_EQ(st.duplicates.entries.size(), 60u);
  Age(1);  // entries 1-60 hold 99
  EXPECT_TRUE(Send(frame(61)));
  ASSERT_EQ(st.duplicates.entries.size(), 60u);
  EXPECT_EQ(st.duplicates.entries.back().key, DuplicateKey(KissFrame(frame(61))));
  EXPECT_EQ(st.duplicates.entries.back().holdTime, 100.0f);
  EXPECT_EQ(st.duplicates.entries.front().key, DuplicateKey(KissFrame(frame(2))));
  EXPECT_FALSE(Send(frame(2)));
  EXPECT_FALSE(Send(frame(61)));
  // The oldest was forgotten: it goes out again and is recorded in place of frame 2.
  EXPECT_TRUE(Send(frame(1)));
  EXPECT_TRUE(Send(frame(2)));
  EXPECT_FALSE(Send(frame(1)));
}

TEST_F(DuplicateTest, AgingRemovesExactZerosAndKeepsTheOrder) {
  SetUpStation("");
  struct Case {
    const char* name;
    std::vector<float> before;
    std::vector<float> after;  // hold times of the entries left, in order
    std::vector<int> kept;     // which entries (1-based) they are
  };
  const Case cases[] = {
      {"empty table", {}, {}, {}},
      {"ones go, others step down", {1, 2, 1, 3, 1}, {1, 2}, {2, 4}},
      {"zero and below are not lowered; zero goes", {0, -1, 0.5f}, {-1, -0.5f}, {2, 3}},
      {"all expire", {1, 1, 1}, {}, {}},
      {"fractions never hit zero", {1.25f, 0.75f}, {0.25f, -0.25f}, {1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    st.duplicates.entries.clear();
    for (size_t i = 0; i < c.before.size(); ++i)
      st.duplicates.entries.push_back(DuplicateEntry{"k" + std::to_string(i + 1), c.before[i]});
    AgeDuplicateTable(st);
    ASSERT_EQ(st.duplicates.entries.size(), c.after.size());
    for (size_t i = 0; i < c.after.size(); ++i) {
      EXPECT_EQ(st.duplicates.entries[i].holdTime, c.after[i]);
      EXPECT_EQ(st.duplicates.entries[i].key, "k" + std::to_string(c.kept[i]));
    }
  }
}

TEST_F(DuplicateTest, RemoveEntryClosesTheGap) {
  SetUpStation("");
  for (int i = 1; i <= 4; ++i)
    st.duplicates.entries.push_back(DuplicateEntry{std::to_string(i), 5});
  RemoveDuplicateEntry(st, 2);
  RemoveDuplicateEntry(st, 0);
  RemoveDuplicateEntry(st, 4);
  std::vector<std::string> keys;
  for (const auto& e : st.duplicates.entries) keys.push_back(e.key);
  EXPECT_EQ(keys, (std::vector<std::string>{"1", "3", "4"}));
  RemoveDuplicateEntry(st, 3);
  RemoveDuplicateEntry(st, 1);
  keys.clear();
  for (const auto& e : st.duplicates.entries) keys.push_back(e.key);
  EXPECT_EQ(keys, (std::vector<std::string>{"3"}));
}

TEST(DuplicateScenario, RepeatHeardOnAnotherPortThroughAnotherPathIsNotSentAgain) {
  FakePlatform fp;
  fp.config.contents =
      "MYCALL N0CALL-1\r\nMYALIAS RELAY\r\nHOLD 30\r\nCOMPORTA 1\r\nPORTA 2\r\nCOMPORTB 2\r\n"
      "PORTB 02\r\n";
  app::Station st(fp.platform);
  app::StartUp(st);
  ASSERT_FALSE(st.Ended());
  fp.serial.line(1).TakeWritten();
  fp.serial.line(2).TakeWritten();
  fp.display.lines.clear();

  fp.serial.line(1).Feed(KissFrame("NOCLUE-10>APRS,N0CALL-1:>Test\r"));
  app::RunPass(st);
  EXPECT_EQ(fp.display.lines, (std::vector<std::string>{"", " IN:NOCLUE-10>APRS,N0CALL-1/0:>Test",
                                                        "OUTA:NOCLUE-10>APRS,N0CALL-1*/0:>Test",
                                                        "OUTB:NOCLUE-10>APRS,N0CALL-1*/1:>Test"}));
  fp.display.lines.clear();
  fp.serial.line(1).TakeWritten();
  fp.serial.line(2).TakeWritten();

  // The same packet on port B's sub-port 1 by way of another digipeater and the alias.
  fp.serial.line(2).Feed(KissFrame("NOCLUE-10>APRS,WIDE1*,RELAY/1:>Test\r"));
  app::RunPass(st);
  ASSERT_FALSE(st.Ended());
  EXPECT_EQ(fp.display.lines,
            (std::vector<std::string>{"", " IN:NOCLUE-10>APRS,WIDE1*,RELAY/1:>Test"}));
  EXPECT_TRUE(fp.serial.line(1).written.empty());
  EXPECT_TRUE(fp.serial.line(2).written.empty());
}

}  // namespace
}  // namespace skyrelay::repeater
