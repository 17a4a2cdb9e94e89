/*
 * Feeds byte strings one byte at a time to the KISS and TNC framing and checks both what comes out
 * and what stays in the port's buffer. The ports are never opened: framing uses only the receive
 * buffer and the skip flag of a LinkPort. That state lasts between calls, so a test can spread one
 * stream over several feeds, while separate cases take a fresh port.
 */
#include "link/receive.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/link_port.h"
#include "tests/support/hex.h"
#include "tests/support/frame_builder.h"

namespace skyrelay::link {
namespace {

using testing::Hex;
using testing::KissFrame;
using testing::ToHex;

std::vector<std::string> HexAll(const std::vector<Bytes>& frames) {
  std::vector<std::string> out;
  for (const Bytes& f : frames) out.push_back(ToHex(f));
  return out;
}

// Collects the frames completed on the way; an unfinished one stays in `port`, and the next call
// goes on from there.
std::vector<Bytes> FeedKiss(LinkPort& port, std::string_view bytes) {
  std::vector<Bytes> frames;
  for (char c : bytes) {
    if (auto frame = TakeKissByte(port, static_cast<unsigned char>(c))) frames.push_back(*frame);
  }
  return frames;
}

std::vector<Bytes> FeedTnc(LinkPort& port, std::string_view bytes) {
  std::vector<Bytes> lines;
  for (char c : bytes) {
    if (auto line = TakeTncByte(port, static_cast<unsigned char>(c))) lines.push_back(*line);
  }
  return lines;
}

// The limit counts the FENDs: C0 00 C0 is three bytes and gives nothing, C0 00 41 C0 is four and
// comes out. Bytes before the first FEND are buffered too, so 41 42 43 C0 passes without an
// opening FEND.
TEST(KissFraming, FendDelimitsFramesOfMoreThanThreeBytes) {
  struct Case {
    const char* name;
    const char* in;
    std::vector<std::string> frames;
    const char* buffer;  // rxBuffer afterwards
  };
  const Case cases[] = {
      {"nothing yet", "", {}, ""},
      {"two FENDs", "C0 C0", {}, "C0"},
      {"one byte between FENDs", "C0 00 C0", {}, "C0"},
      {"two bytes between FENDs", "C0 00 41 C0", {"C0 00 41 C0"}, "C0"},
      {"three bytes before the first FEND", "41 42 43 C0", {"41 42 43 C0"}, "C0"},
      {"two bytes before the first FEND", "41 42 C0", {}, "C0"},
      {"empty frame between two",
       "C0 00 41 C0 C0 00 42 43 C0",
       {"C0 00 41 C0", "C0 00 42 43 C0"},
       "C0"},
      {"closing FEND opens the next", "C0 00 41 C0 00 42 C0", {"C0 00 41 C0", "C0 00 42 C0"}, "C0"},
      {"run of FENDs", "C0 C0 C0 C0 00 41 C0 C0 C0", {"C0 00 41 C0"}, "C0"},
      {"escapes are not decoded", "C0 00 DB DC 41 DB DD C0", {"C0 00 DB DC 41 DB DD C0"}, "C0"},
      {"frame still open", "C0 00 41 42", {}, "C0 00 41 42"},
      {"lone CR between frames dropped", "C0 00 41 C0 0D C0", {"C0 00 41 C0"}, "C0"},
      {"NUL and 0xFF carried", "C0 00 FF 00 C0", {"C0 00 FF 00 C0"}, "C0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LinkPort port{'A'};
    EXPECT_EQ(HexAll(FeedKiss(port, Hex(c.in))), c.frames);
    EXPECT_EQ(ToHex(port.rxBuffer), c.buffer);
  }
}

TEST(KissFraming, CrAfterAFrameStaysInFrontOfTheNextFrame) {
  // The station's own KISS lines end in CR; a peer that does the same puts the CR in front
  // of its next frame, where the intake sees it as the command byte position.
  LinkPort port{'A'};
  // The first frame leaves C0 in the buffer; 0D, 00 and 42 join it and the last C0 completes five
  // bytes.
  EXPECT_EQ(HexAll(FeedKiss(port, Hex("C0 00 41 C0 0D 00 42 C0"))),
            (std::vector<std::string>{"C0 00 41 C0", "C0 0D 00 42 C0"}));
}

TEST(KissFraming, OverlongRunIsDroppedUpToTheNextFend) {
  // The longest buffer kept: the opening FEND and kMaxReceiveBuffer - 1 bytes, then FEND,
  // kLongestKissFrame in all (the bound the dry run judges frames by).
  const Bytes longest = "\xC0" + Bytes(kMaxReceiveBuffer - 1, 'A') + "\xC0";
  // The FEND and 4095 B's fill the buffer to 4096; the last B finds it full, which empties it and
  // starts the skip. The closing FEND ends the skip and returns nothing.
  const Bytes tooLong = "\xC0" + Bytes(kMaxReceiveBuffer, 'B') + "\xC0";
  ASSERT_EQ(longest.size(), kLongestKissFrame);
  // Has no opening FEND of its own: the one that closed the run before it serves.
  const Bytes next = Hex("00 42 43 C0");
  {
    SCOPED_TRACE("longest frame kept");
    LinkPort port{'A'};
    auto frames = FeedKiss(port, longest);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0], longest);
  }
  {
    SCOPED_TRACE("one byte more is dropped, the next frame is whole");
    LinkPort port{'A'};
    auto frames = FeedKiss(port, tooLong + next);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(ToHex(frames[0]), "C0 00 42 43 C0");
  }
  {
    SCOPED_TRACE("text without any FEND never grows the buffer past its bound");
    LinkPort port{'A'};
    // The fifth feed passes 4096 bytes, and from then on every byte is skipped, so the buffer
    // stays empty until the FEND.
    for (int i = 0; i < 100; ++i) {
      EXPECT_TRUE(FeedKiss(port, Bytes(1000, 'x')).empty());
      ASSERT_LE(port.rxBuffer.size(), kMaxReceiveBuffer);
    }
    // The tail of the runaway text is not taken for a frame.
    EXPECT_TRUE(FeedKiss(port, "\xC0").empty());
    EXPECT_EQ(ToHex(port.rxBuffer), "C0");
    EXPECT_EQ(HexAll(FeedKiss(port, next)), (std::vector<std::string>{"C0 00 42 43 C0"}));
  }
}

TEST(TncFraming, CrCompletesTheLineAndNothingElseIsInterpreted) {
  struct Case {
    const char* name;
    // A std::string, not a char pointer, so that a line can hold a NUL.
    std::string in;
    std::vector<std::string> lines;
    std::string buffer;
  };
  const Case cases[] = {
      {"letters and CR", "AB\r", {"AB\r"}, ""},
      {"CR alone", "\r", {"\r"}, ""},
      {"CR LF: the LF begins the next line", "A\r\nB\r\n", {"A\r", "\nB\r"}, "\n"},
      {"backspace kept", "AX\bB\r", {"AX\bB\r"}, ""},
      {"line still open", "ABC", {}, "ABC"},
      {"FEND, NUL, Ctrl-Z, LF are line bytes",
       std::string("\xC0\x00\x1A\n\r", 5),
       {std::string("\xC0\x00\x1A\n\r", 5)},
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LinkPort port{'A'};
    auto lines = FeedTnc(port, c.in);
    EXPECT_EQ(HexAll(lines), HexAll(std::vector<Bytes>(c.lines.begin(), c.lines.end())));
    EXPECT_EQ(ToHex(port.rxBuffer), ToHex(c.buffer));
  }
}

TEST(TncFraming, OverlongLineIsDroppedUpToItsCr) {
  LinkPort port{'A'};
  // The bound is checked for line bytes but not for the CR, so 4096 bytes and a CR still come out,
  // 4097 in all.
  EXPECT_EQ(FeedTnc(port, Bytes(kMaxReceiveBuffer, 'L') + "\r").size(), 1u);
  EXPECT_TRUE(FeedTnc(port, Bytes(kMaxReceiveBuffer + 1, 'L')).empty());
  EXPECT_LE(port.rxBuffer.size(), kMaxReceiveBuffer);
  // Still the line begun above: the skip carries over between feeds, and this CR ends it without
  // giving a line.
  EXPECT_TRUE(FeedTnc(port, Bytes(50000, 'M') + "\r").empty());
  EXPECT_EQ(FeedTnc(port, "OK\r"), std::vector<Bytes>{"OK\r"});
}

}  // namespace
}  // namespace skyrelay::link
