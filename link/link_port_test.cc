/*
 * Checks how a link is opened from its settings and what then reaches its line, using fake serial
 * ports that record opens and writes. Most tests fill Slots, run OpenBoth on a fresh Links and
 * compare the ports, the console lines and the recorded bytes. The failure field steers that
 * sequence: once the opening or the KISS set-up of A sets it, B is not tried. The rate parser is
 * tested on its own, and the test of a longer port list calls OpenLinkPort directly, because Links
 * shows each port just one other.
 */
#include "link/link_port.h"

#include <gtest/gtest.h>

#include <vector>

#include <optional>

#include "tests/support/fake_platform.h"

namespace skyrelay::link {
namespace {

using testing::Hex;
using testing::ToHex;

// Three frames, each with the CR that follows it on a serial line; the values are hex, so 32 is
// 50, 3F is 63 and 0A is 10. The comparison is on text, so the spacing has to match what ToHex
// prints.
const char* const kSetupHex = "C0 01 32 C0 0D C0 02 3F C0 0D C0 03 0A C0 0D";

// A well-formed number is not enough: 12345 parses but is no driver rate, so it gives 0. Blanks
// around the text are ignored, while a tab, a sign or a blank between digits refuses it. The
// twenty nines exceed 64 bits and must not wrap round into some accepted rate.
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
    // The quotes make blank and empty texts visible in a failure report.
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

// Two links on fake serial ports, opened the way start-up opens them: A, then B unless A
// failed; the line of each opened link, then the KISS set-up of a KISS link.
struct Links {
  void Open(LinkPort& port, const LinkPort& other, const Slots& slots, const char* baudName) {
    // The list holds only the other link, which is enough to find a COM port conflict. The mode
    // text is passed twice because the mode and the sub-port mask are read from the same setting.
    OpenedLink opened =
        OpenLinkPort(port, std::span(&other, 1),
                     {slots.com, baudName, slots.baud, slots.mode, slots.mode}, serial);
    if (opened.failure) {
      failure = opened.failure;
      return;
    }
    // An empty line without a failure means that the port stays closed, so there is nothing to
    // show or set up.
    if (opened.line.empty()) return;
    lines.push_back(opened.line);
    // The line is recorded before the set-up is sent, so a link whose set-up fails still has its
    // line in the list.
    if (port.mode() == LinkMode::kKiss) failure = SendKissSetup(port);
  }
  void OpenBoth(const Slots& slotsA, const Slots& slotsB) {
    Open(a, b, slotsA, "BAUDA");
    // A KISS set-up that failed on A also stops here, not just a failed opening.
    if (!failure) Open(b, a, slotsB, "BAUDB");
  }
  bool failed() const { return failure.has_value(); }

  // Declared before the ports, so it is destroyed after them and the channels they own.
  testing::FakeSerialPorts serial;
  LinkPort a{'A'};
  LinkPort b{'B'};
  std::vector<std::string> lines;
  std::optional<platform::Failure> failure;
};

TEST(OpenLinkPort, OpensFromTheSlotsShowsTheModeAndSendsTheKissSetup) {
  const Slots kNone = {"", "", ""};
  struct Case {
    const char* name;
    Slots a, b;
    // A opens first, so A on COM2 and B on COM1 gives {2, 1}.
    std::vector<int> opened;  // COM numbers, in order
    std::vector<std::string> lines;
    // Expected bytes go by COM number, not by link: with A in KISS mode on COM2, the set-up is
    // expected in com2Hex.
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
    Links links;
    links.OpenBoth(c.a, c.b);

    EXPECT_EQ(links.serial.opened, c.opened);
    EXPECT_EQ(links.lines, c.lines);
    // A TNC link expects an empty string here, as opening it sends nothing.
    EXPECT_EQ(ToHex(links.serial.line(1).written), c.com1Hex);
    EXPECT_EQ(ToHex(links.serial.line(2).written), c.com2Hex);
    EXPECT_EQ(links.a.mode(), c.modeOfA);
    EXPECT_EQ(links.b.mode(), c.modeOfB);
    if (*c.failure == '\0') {
      EXPECT_FALSE(links.failed());
    } else {
      ASSERT_TRUE(links.failed());
      EXPECT_EQ(links.failure->message, c.failure);
      EXPECT_FALSE(links.failure->detail.empty());
    }
  }
}

TEST(OpenLinkPort, ComPortOtherThanExactly1Or2StaysClosedAndItsOtherSlotsAreNotRead) {
  // Both ports carry a rate the driver refuses: it is never looked at, so nothing fails.
  for (const char* com : {"", "3", "0", "COM1", " 1", "1 ", "2\t", "12", "01"}) {
    // The match is on the exact text, with no trimming and no reading as a number: " 1" and "01"
    // stay closed, although a baud rate may have both blanks and leading zeros.
    SCOPED_TRACE(std::string("COM port value \"") + com + "\"");
    Links links;
    links.OpenBoth({com, "12345", "2"}, {com, "96OO", "TNC"});
    EXPECT_FALSE(links.failed());
    EXPECT_TRUE(links.serial.opened.empty());
    EXPECT_TRUE(links.lines.empty());
    EXPECT_EQ(links.a.mode(), LinkMode::kClosed);
    EXPECT_EQ(links.b.mode(), LinkMode::kClosed);
    EXPECT_FALSE(links.a.open() || links.b.open());
  }
}

TEST(OpenLinkPort, UsesTheRateOfItsOwnSlot) {
  Links links;
  // The COM numbers are crossed on purpose: A holds COM2 at 19200 and B holds COM1 with an empty
  // rate, which means 300. A rate taken by COM number instead of by link would show up swapped.
  links.OpenBoth({"2", "19200", ""}, {"1", "", ""});
  ASSERT_FALSE(links.failed());
  EXPECT_EQ(links.serial.line(2).baud, 19200);
  EXPECT_EQ(links.serial.line(1).baud, 300);
}

TEST(OpenLinkPort, BadRateDetailNamesTheSlotAndValue) {
  Links links;
  links.OpenBoth({"1", "12345", ""}, {"", "", ""});
  ASSERT_TRUE(links.failed());
  EXPECT_NE(links.failure->detail.find("BAUDA"), std::string::npos);
  EXPECT_NE(links.failure->detail.find("12345"), std::string::npos);
}

TEST(OpenLinkPort, PlatformFailureEndsTheRunWithItsMessage) {
  Links links;
  // Set for COM1 before the opening, so A's settings are valid and only the platform refuses.
  links.serial.openFailures[1] = platform::Failure{"Device unavailable", "COM1: no such file"};
  links.OpenBoth({"1", "", ""}, {"2", "", ""});
  ASSERT_TRUE(links.failed());
  EXPECT_EQ(links.failure->message, "Device unavailable");
  EXPECT_EQ(links.failure->detail, "COM1: no such file");
  EXPECT_TRUE(links.lines.empty());
  EXPECT_EQ(links.a.mode(), LinkMode::kClosed);
}

// "File already open" is a check over the whole list: a link may not take a COM port that any
// other open link of the list holds, whichever place that link has; the list may hold the
// link being opened, which is no conflict with itself.
TEST(OpenLinkPort, AComPortHeldByAnyOtherLinkOfTheListIsAlreadyOpen) {
  testing::FakeSerialPorts serial;
  std::vector<LinkPort> ports;
  for (char letter : {'A', 'B', 'C'}) ports.emplace_back(letter);
  const LinkSettings onCom1{"1", "BAUDA", "", "2", "2", 'A'};
  const LinkSettings onCom2{"2", "BAUDB", "", "TNC", "TNC", 'B'};
  // The list includes the link being opened, so this also shows that a link does not conflict with
  // itself.
  ASSERT_FALSE(OpenLinkPort(ports[0], ports, onCom1, serial).failure);
  ASSERT_FALSE(OpenLinkPort(ports[1], ports, onCom2, serial).failure);
  for (const LinkSettings& settings : {onCom1, onCom2}) {
    SCOPED_TRACE(settings.comPort);
    // A refused opening leaves the third link closed, so the second round starts from the same
    // state as the first.
    OpenedLink third = OpenLinkPort(ports[2], ports, settings, serial);
    ASSERT_TRUE(third.failure);
    EXPECT_EQ(third.failure->message, "File already open");
    // The detail names the link that holds the COM port, not C, which asked for it.
    EXPECT_EQ(third.failure->detail, "COM" + settings.comPort + " is already open for port " +
                                         (settings.comPort == "1" ? "A" : "B"));
    EXPECT_FALSE(ports[2].open());
  }
  EXPECT_EQ(serial.opened, (std::vector<int>{1, 2}));
}

TEST(WritePort, BytesGoOutUnchangedAndALineGetsOneCr) {
  Links links;
  links.OpenBoth({"1", "", "TNC"}, {"", "", ""});
  ASSERT_FALSE(links.failed());
  const std::string text("A\rB\nC\r\n\x00\xC0\xDB\x1A", 10);
  EXPECT_FALSE(links.a.WriteBytes(text));
  EXPECT_FALSE(links.a.WriteLine(text));
  EXPECT_FALSE(links.a.WriteLine(""));
  // WriteBytes adds nothing, WriteLine adds one CR even when the text already holds CRs, and an
  // empty line is a lone CR.
  EXPECT_EQ(ToHex(links.serial.line(1).written), ToHex(text + text + "\r" + "\r"));
  // Nothing goes to a closed port.
  EXPECT_FALSE(links.b.WriteLine("X"));
  EXPECT_TRUE(links.serial.line(2).written.empty());
}

TEST(WritePort, FailedWriteIsReturned) {
  Links links;
  links.OpenBoth({"1", "", "TNC"}, {"", "", ""});
  // Set after the opening; a TNC link sends no set-up, so WriteLine is the first write to meet the
  // error.
  links.serial.line(1).writeError = platform::Failure{"Device I/O error", "write: EIO"};
  std::optional<platform::Failure> failure = links.a.WriteLine("X");
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->message, "Device I/O error");
  EXPECT_TRUE(links.serial.line(1).written.empty());
}

TEST(WritePort, KissSetupStopsAtAFailedWrite) {
  Links links;
  // Set before the opening, so the first set-up frame already fails. B is then never opened, which
  // is why COM2 has no writes either.
  links.serial.line(1).writeError = platform::Failure{"Device I/O error", ""};
  links.OpenBoth({"1", "", ""}, {"2", "", ""});
  ASSERT_TRUE(links.failed());
  EXPECT_EQ(links.failure->message, "Device I/O error");
  EXPECT_TRUE(links.serial.line(1).writes.empty());
  EXPECT_TRUE(links.serial.line(2).writes.empty());
}

TEST(ClosePorts, ClosesTheOpenPortsAndNothingIsWrittenAfter) {
  Links links;
  links.OpenBoth({"1", "", "TNC"}, {"2", "", ""});
  links.a.Close();
  links.b.Close();
  EXPECT_TRUE(links.serial.line(1).closed);
  EXPECT_TRUE(links.serial.line(2).closed);
  links.serial.line(1).TakeWritten();
  // Writing to a closed port is not a failure: the bytes are dropped and nothing is returned.
  EXPECT_FALSE(links.a.WriteLine("late"));
  EXPECT_TRUE(links.serial.line(1).written.empty());
  EXPECT_EQ(links.a.Read().status, platform::ReadResult::Status::kNone);
}

}  // namespace
}  // namespace skyrelay::link
