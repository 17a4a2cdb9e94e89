#include "link/link_port.h"

#include <gtest/gtest.h>

#include <vector>

#include "app/main_loop.h"
#include "config/parameter_table.h"
#include "app/station.h"
#include "tests/support/fake_platform.h"

namespace skyrelay::link {
namespace {

using testing::FakePlatform;
using testing::Hex;
using testing::ToHex;

const char* const kSetupHex = "C0 01 32 C0 0D C0 02 3F C0 0D C0 03 0A C0 0D";

TEST(BaudRate, AcceptsOnlyTheDriverRates) {
  struct Case {
    const char* text;
    int rate;
  };
  // clang-format off
  const Case cases[] = {
      {"", 300},          {"   ", 300},     {"75", 75},
      {"110", 110},       {"150", 150},     {"300", 300},
      {"600", 600},       {"1200", 1200},   {"1800", 1800},
      {"2400", 2400},     {"4800", 4800},   {"9600", 9600},
      {"19200", 19200},   {" 9600 ", 9600}, {"0300", 300},
      {"12345", 0},       {"38400", 0},     {"115200", 0},
      {"0", 0},           {"1200x", 0},     {"+300", 0},
      {"-300", 0},        {"12 00", 0},     {"\t300", 0},
      {"300.0", 0},       {"9600,n", 0},    {"99999999999999999999", 0},
      // Leading zeros, however many, do not change the number.
      {"00000000300", 300},           {"0000000000000019200", 19200},
      {"0000000000000", 0},           {"0000000000000038400", 0},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("baud text \"") + c.text + "\"");
    EXPECT_EQ(BaudRate(c.text), c.rate);
  }
}

// The COM port, baud rate and mode slot values of one port.
struct Slots {
  const char* com;
  const char* baud;
  const char* mode;
};

// Sets both ports' slots, opens A and then B (B only when A did not end the run).
void OpenBoth(app::Station& st, const Slots& a, const Slots& b) {
  config::InitParameterTable(st.parameters);
  st.parameters.value(config::kComPortA) = a.com;
  st.parameters.value(config::kBaudA) = a.baud;
  st.parameters.value(config::kPortA) = a.mode;
  st.parameters.value(config::kComPortB) = b.com;
  st.parameters.value(config::kBaudB) = b.baud;
  st.parameters.value(config::kPortB) = b.mode;
  OpenLinkPort(st, kPortA);
  if (!st.Ended()) OpenLinkPort(st, kPortB);
}

TEST(OpenLinkPort, OpensFromTheSlotsShowsTheModeAndSendsTheKissSetup) {
  const Slots kNone = {"", "", ""};
  struct Case {
    const char* name;
    Slots a, b;
    std::vector<int> opened;  // COM numbers, in order
    std::vector<std::string> lines;
    const char* com1Hex;
    const char* com2Hex;
    const char* failure;  // "" when the openings succeed
    LinkMode modeOfA, modeOfB;
  };
  const LinkMode kClosed = LinkMode::kClosed, kKiss = LinkMode::kKiss, kTnc = LinkMode::kTnc;
  const char* const kKissOn1 = "COMPORT 1 OPENED FOR KISS MODE";
  // One row per opening, laid out by hand: slots of A, slots of B, then what follows.
  // clang-format off
  const Case cases[] = {
      {"KISS on COM1 at the default rate", {"1", "", "2"}, kNone, {1}, {kKissOn1}, kSetupHex, "",
       "", kKiss, kClosed},
      {"TNC on COM2, rate with blanks", {"2", " 9600 ", "TNC"}, kNone, {2},
       {"COMPORT 2 OPENED FOR TNC MODE"}, "", "", "", kTnc, kClosed},
      {"TNC and a blank is a KISS mask", {"1", "1200", "TNC "}, kNone, {1}, {kKissOn1}, kSetupHex,
       "", "", kKiss, kClosed},
      {"empty mode is KISS", {"1", "", ""}, kNone, {1}, {kKissOn1}, kSetupHex, "", "", kKiss,
       kClosed},
      {"A KISS then B TNC", {"2", "", "22"}, {"1", "4800", "TNC"}, {2, 1},
       {"COMPORT 2 OPENED FOR KISS MODE", "COMPORT 1 OPENED FOR TNC MODE"}, "", kSetupHex, "",
       kKiss, kTnc},
      {"B alone", kNone, {"2", "", "0001"}, {2}, {"COMPORT 2 OPENED FOR KISS MODE"}, "",
       kSetupHex, "", kClosed, kKiss},
      {"bad rate on A: nothing opened", {"1", "12345", "2"}, {"2", "", "2"}, {}, {}, "", "",
       "Bad file name", kClosed, kClosed},
      {"bad rate on B after A opened", {"1", "", "2"}, {"2", "96OO", "2"}, {1}, {kKissOn1},
       kSetupHex, "", "Bad file name", kKiss, kClosed},
      {"both on COM1", {"1", "", "2"}, {"1", "", "TNC"}, {1}, {kKissOn1}, kSetupHex, "",
       "File already open", kKiss, kClosed},
      {"both on COM2, TNC first", {"2", "", "TNC"}, {"2", "", "2"}, {2},
       {"COMPORT 2 OPENED FOR TNC MODE"}, "", "", "File already open", kTnc, kClosed},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform fp;
    app::Station st(fp.platform);
    OpenBoth(st, c.a, c.b);

    EXPECT_EQ(fp.serial.opened, c.opened);
    EXPECT_EQ(fp.display.lines, c.lines);
    EXPECT_EQ(ToHex(fp.serial.line(1).written), c.com1Hex);
    EXPECT_EQ(ToHex(fp.serial.line(2).written), c.com2Hex);
    EXPECT_EQ(st.ports[kPortA].mode, c.modeOfA);
    EXPECT_EQ(st.ports[kPortB].mode, c.modeOfB);
    if (*c.failure == '\0') {
      EXPECT_FALSE(st.Ended());
    } else {
      ASSERT_TRUE(st.Ended());
      EXPECT_EQ(st.outcome->exitStatus, 1);
      EXPECT_EQ(st.outcome->failure->message, c.failure);
      EXPECT_FALSE(st.outcome->failure->detail.empty());
    }
  }
}

TEST(OpenLinkPort, ComPortOtherThanExactly1Or2StaysClosedAndItsOtherSlotsAreNotRead) {
  // Both ports carry a rate the driver refuses: it is never looked at, so nothing fails.
  for (const char* com : {"", "3", "0", "COM1", " 1", "1 ", "2\t", "12", "01"}) {
    SCOPED_TRACE(std::string("COM port value \"") + com + "\"");
    FakePlatform fp;
    app::Station st(fp.platform);
    OpenBoth(st, {com, "12345", "2"}, {com, "96OO", "TNC"});
    EXPECT_FALSE(st.Ended());
    EXPECT_TRUE(fp.serial.opened.empty());
    EXPECT_TRUE(fp.display.lines.empty());
    EXPECT_EQ(st.ports[kPortA].mode, LinkMode::kClosed);
    EXPECT_EQ(st.ports[kPortB].mode, LinkMode::kClosed);
    EXPECT_FALSE(st.ports[kPortA].channel || st.ports[kPortB].channel);
  }
}

TEST(OpenLinkPort, UsesTheRateOfItsOwnSlot) {
  FakePlatform fp;
  app::Station st(fp.platform);
  OpenBoth(st, {"2", "19200", ""}, {"1", "", ""});
  ASSERT_FALSE(st.Ended());
  EXPECT_EQ(fp.serial.line(2).baud, 19200);
  EXPECT_EQ(fp.serial.line(1).baud, 300);
}

TEST(OpenLinkPort, BadRateDetailNamesTheSlotAndValue) {
  FakePlatform fp;
  app::Station st(fp.platform);
  OpenBoth(st, {"1", "12345", ""}, {"", "", ""});
  ASSERT_TRUE(st.Ended());
  EXPECT_NE(st.outcome->failure->detail.find("BAUDA"), std::string::npos);
  EXPECT_NE(st.outcome->failure->detail.find("12345"), std::string::npos);
}

TEST(OpenLinkPort, PlatformFailureEndsTheRunWithItsMessage) {
  FakePlatform fp;
  fp.serial.openFailures[1] = platform::Failure{"Device unavailable", "COM1: no such file"};
  app::Station st(fp.platform);
  OpenBoth(st, {"1", "", ""}, {"2", "", ""});
  ASSERT_TRUE(st.Ended());
  EXPECT_EQ(st.outcome->failure->message, "Device unavailable");
  EXPECT_EQ(st.outcome->failure->detail, "COM1: no such file");
  EXPECT_TRUE(fp.display.lines.empty());
  EXPECT_EQ(st.ports[kPortA].mode, LinkMode::kClosed);
}

TEST(OpenLinkPort, StartUpStopsAtPortAFailure) {
  FakePlatform fp;
  fp.config.contents = "COMPORTA 1\r\nCOMPORTB 2\r\nHOLD 30\r\n";
  fp.serial.openFailures[1] = platform::Failure{"Device unavailable", ""};
  app::Station st(fp.platform);
  app::StartUp(st);
  ASSERT_TRUE(st.Ended());
  EXPECT_EQ(st.outcome->failure->message, "Device unavailable");
  EXPECT_TRUE(fp.serial.opened.empty());
  EXPECT_TRUE(fp.serial.line(2).written.empty());
}

TEST(OpenLinkPort, KissSetupIsThreeLinesBeforeAnythingElse) {
  FakePlatform fp;
  fp.config.contents = "COMPORTA 1\r\nPORTA 2\r\n";
  app::Station st(fp.platform);
  app::StartUp(st);
  ASSERT_FALSE(st.Ended());
  const auto& writes = fp.serial.line(1).writes;
  ASSERT_GE(writes.size(), 4u);
  EXPECT_EQ(ToHex(writes[0]), "C0 01 32 C0 0D");
  EXPECT_EQ(ToHex(writes[1]), "C0 02 3F C0 0D");
  EXPECT_EQ(ToHex(writes[2]), "C0 03 0A C0 0D");
  // Then the startup frame on sub-port 0, after the set-up.
  EXPECT_EQ(writes[3], st.startupFrame + "\r");
}

TEST(WritePort, BytesGoOutUnchangedAndALineGetsOneCr) {
  FakePlatform fp;
  app::Station st(fp.platform);
  OpenBoth(st, {"1", "", "TNC"}, {"", "", ""});
  ASSERT_FALSE(st.Ended());
  const std::string text("A\rB\nC\r\n\x00\xC0\xDB\x1A", 10);
  WritePortBytes(st, kPortA, text);
  WritePortLine(st, kPortA, text);
  WritePortLine(st, kPortA, "");
  EXPECT_EQ(ToHex(fp.serial.line(1).written), ToHex(text + text + "\r" + "\r"));
  // Nothing goes to a closed port.
  WritePortLine(st, kPortB, "X");
  EXPECT_TRUE(fp.serial.line(2).written.empty());
}

TEST(WritePort, FailedWriteEndsTheRunAndNothingMoreIsWritten) {
  FakePlatform fp;
  app::Station st(fp.platform);
  OpenBoth(st, {"1", "", "TNC"}, {"", "", ""});
  fp.serial.line(1).writeError = platform::Failure{"Device I/O error", "write: EIO"};
  WritePortLine(st, kPortA, "X");
  ASSERT_TRUE(st.Ended());
  EXPECT_EQ(st.outcome->failure->message, "Device I/O error");
  fp.serial.line(1).writeError.reset();
  WritePortBytes(st, kPortA, "Y");
  EXPECT_TRUE(fp.serial.line(1).written.empty());
}

TEST(WritePort, KissSetupStopsAtAFailedWrite) {
  FakePlatform fp;
  fp.serial.line(1).writeError = platform::Failure{"Device I/O error", ""};
  app::Station st(fp.platform);
  OpenBoth(st, {"1", "", ""}, {"2", "", ""});
  ASSERT_TRUE(st.Ended());
  EXPECT_EQ(st.outcome->failure->message, "Device I/O error");
  EXPECT_TRUE(fp.serial.line(1).writes.empty());
}

TEST(ClosePorts, ClosesTheOpenPortsAndNothingIsWrittenAfter) {
  FakePlatform fp;
  app::Station st(fp.platform);
  OpenBoth(st, {"1", "", "TNC"}, {"2", "", ""});
  ClosePorts(st);
  EXPECT_TRUE(fp.serial.line(1).closed);
  EXPECT_TRUE(fp.serial.line(2).closed);
  fp.serial.line(1).TakeWritten();
  WritePortLine(st, kPortA, "late");
  EXPECT_TRUE(fp.serial.line(1).written.empty());
}

}  // namespace
}  // namespace skyrelay::link
