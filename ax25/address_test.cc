#include "ax25/address.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/hex.h"

namespace skyrelay::ax25 {
namespace {

using testing::Hex;
using testing::ToHex;

struct EncodeCase {
  std::string text;
  std::string field;  // hex
};

TEST(EncodeAddress, EncodesCallAndSsid) {
  const EncodeCase cases[] = {
      {"WIDE2-2", "AE 92 88 8A 64 40 64"},
      {"wide", "AE 92 88 8A 40 40 60"},
      {"", "40 40 40 40 40 40 60"},
      {"NOCLUE-10", "9C 9E 86 98 AA 8A 74"},
      {"noclue-10", "9C 9E 86 98 AA 8A 74"},
      {"TOOLONGCALL-3", "A8 9E 9E 98 9E 9C 66"},
      {"-5", "40 40 40 40 40 40 6A"},
      {"TEST-1-2", "A8 8A A6 A8 40 40 62"},
      {"TEST-X", "A8 8A A6 A8 40 40 60"},
      {"TEST-", "A8 8A A6 A8 40 40 60"},
      {"TEST-1 5", "A8 8A A6 A8 40 40 7E"},
      {"TEST-16", "A8 8A A6 A8 40 40 60"},
      {"TEST-64", "A8 8A A6 A8 40 40 E0"},
      {"TEST-127", "A8 8A A6 A8 40 40 FE"},
      {"APRS", "82 A0 A4 A6 40 40 60"},
      {"4X1AB", "68 B0 62 82 84 40 60"},   // a leading digit stays below 0x80
      {" RELAY", "40 A4 8A 98 82 B2 60"},  // a blank in front is part of the call
      {"RE LAY-1", "A4 8A 40 98 82 B2 62"},
      // Fractions are doubled before rounding, ties to even.
      {"TEST-1.5", "A8 8A A6 A8 40 40 63"},
      {"TEST-0.25", "A8 8A A6 A8 40 40 60"},
      {"TEST-0.75", "A8 8A A6 A8 40 40 62"},
      {"TEST-1.25", "A8 8A A6 A8 40 40 62"},
      {"TEST--0.2", "A8 8A A6 A8 40 40 60"},
      {"TEST--0.25", "A8 8A A6 A8 40 40 60"},  // -0.5 ties to -0
      {"TEST-63.25", "A8 8A A6 A8 40 40 7E"},  // 126.5 ties down to 126
      {"TEST-63.75", "A8 8A A6 A8 40 40 E0"},  // 127.5 ties up to 128
      {"TEST-&HF", "A8 8A A6 A8 40 40 7E"},
      {"TEST-1E1", "A8 8A A6 A8 40 40 74"},
      {"TEST-127.5", "A8 8A A6 A8 40 40 FF"},
      {"ABCDEF\xC8-1", "82 84 86 88 8A 8C 62"},  // a high byte cut off with the 7th char
      {"A\x01-0", "82 02 40 40 40 40 60"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("text \"" + c.text + "\"");
    EncodeResult r = EncodeAddress(c.text);
    EXPECT_FALSE(r.error.has_value()) << *r.error;
    EXPECT_EQ(ToHex(r.field), c.field);
  }
}

TEST(EncodeAddress, AlreadyEncodedTextIsReturnedUnchanged) {
  for (const std::string& text :
       {Hex("82"), Hex("9C 9E 86 98 AA 8A 74"), Hex("AE 92 88 8A 62 40 62 AE 92 88 8A 64 40 65 FF"),
        Hex("80 2D 31 30 61")}) {
    SCOPED_TRACE(ToHex(text));
    EncodeResult r = EncodeAddress(text);
    EXPECT_FALSE(r.error.has_value());
    EXPECT_EQ(ToHex(r.field), ToHex(text));
  }
}

TEST(EncodeAddress, RejectsWhatCannotBeEncoded) {
  struct ErrorCase {
    std::string text;
    std::string error;
  };
  const ErrorCase cases[] = {
      {"TEST-128", "SSID out of range"},
      {"TEST-300", "SSID out of range"},
      {"TEST--1", "SSID out of range"},
      {"TEST--0.3", "SSID out of range"},    // -0.6 rounds to -1
      {"TEST-127.75", "SSID out of range"},  // 255.5 rounds to 256
      {"TEST-1E9", "SSID out of range"},     // doubled, 2E9: a 32-bit value above 255
      {"TEST-2E9", "SSID out of range"},     // doubled, 4E9: past 32 bits
      {"TEST-1E400", "SSID out of range"},   // infinity
      {"TEST--1E400", "SSID out of range"},
      {"TEST-&HFFFFFFFF", "SSID out of range"},
      {"A\xC8-1", "call sign byte 0xC8 cannot be encoded"},
      {"ABCDE\x80", "call sign byte 0x80 cannot be encoded"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("text \"" + c.text + "\"");
    EncodeResult r = EncodeAddress(c.text);
    ASSERT_TRUE(r.error.has_value());
    EXPECT_EQ(*r.error, c.error);
    EXPECT_EQ(r.field, "");
  }
}

TEST(EncodePath, EncodesEachCommaSeparatedItem) {
  const EncodeCase cases[] = {
      {"WIDE1-1, WIDE2-2", "AE 92 88 8A 62 40 62 AE 92 88 8A 64 40 64"},
      {"", "40 40 40 40 40 40 60"},
      {"WIDE1-1,", "AE 92 88 8A 62 40 62 40 40 40 40 40 40 60"},
      {",WIDE1-1", "40 40 40 40 40 40 60 AE 92 88 8A 62 40 62"},
      {"WIDE1-1,,WIDE2-2", "AE 92 88 8A 62 40 62 40 40 40 40 40 40 60 AE 92 88 8A 64 40 64"},
      {"   ", "40 40 40 40 40 40 60"},
      {"  RELAY,  WIDE", "A4 8A 98 82 B2 40 60 AE 92 88 8A 40 40 60"},
      {"WIDE1-1,\tWIDE", "AE 92 88 8A 62 40 62 12 AE 92 88 8A 40 60"},  // only blanks dropped
      {"relay-3", "A4 8A 98 82 B2 40 66"},
      {"WIDE1-1,\x82\xA0", "AE 92 88 8A 62 40 62 82 A0"},  // an encoded item is copied
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("path \"" + c.text + "\"");
    EncodeResult r = EncodePath(c.text);
    EXPECT_FALSE(r.error.has_value()) << *r.error;
    EXPECT_EQ(ToHex(r.field), c.field);
  }
}

TEST(EncodePath, AnItemThatCannotBeEncodedFailsThePathAndIsNamed) {
  EncodeResult r = EncodePath("WIDE1-1, WIDE2-300,WIDE3-3");
  ASSERT_TRUE(r.error.has_value());
  EXPECT_EQ(*r.error, "SSID out of range in WIDE2-300");
  EXPECT_EQ(r.field, "");
}

struct DecodeCase {
  std::string field;  // hex
  std::string shortText;
  std::string padded;
};

TEST(DecodeAddress, HalvesTheCallBytesAndReadsTheSsidBits) {
  const DecodeCase cases[] = {
      {"9C 9E 86 98 AA 8A 74", "NOCLUE-10", "NOCLUE-10"},
      {"AE 92 88 8A 40 40 61", "WIDE", "WIDE  -0"},
      {"AE 92 88 8A 62 40 62", "WIDE1-1", "WIDE1 -1"},
      {"82 A0 A4 A6 40 40 60", "APRS", "APRS  -0"},
      {"40 40 40 40 40 40 60", "", "      -0"},
      {"82 A0 A4 A6 40 40 E0", "APRS", "APRS  -0"},  // H set, SSID 0
      {"82 A0 A4 A6 40 40 7F", "APRS-15", "APRS  -15"},
      {"82 A0 A4 A6 40 40 00", "APRS", "APRS  -0"},
      {"40 82 40 84 40 40 60", "AB", " A B  -0"},  // blanks dropped wherever they stand
      {"83 85 41 40 40 40 60", "BB", "BB    -0"},  // odd bytes halve ties to even
      {"FF 01 00 40 40 40 60", std::string("\x80\x00\x00", 3), std::string("\x80\x00\x00   -0", 8)},
      // Bytes after the seventh are not read.
      {"AE 92 88 8A 62 40 62 AE 92 88 8A 64 40 65", "WIDE1-1", "WIDE1 -1"},
      // Shorter strings decode what they hold.
      {"", "", "      -0"},
      {"82 A0 A4", "APR", "APR   -0"},
      {"82 A0 A4 A6 40 40", "APRS", "APRS  -0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("field " + c.field);
    Bytes field = Hex(c.field);
    EXPECT_EQ(DecodeAddress(field), c.shortText);
    EXPECT_EQ(DecodeAddressPadded(field), c.padded);
  }
}

TEST(DecodeAddress, ReadsBackEveryWholeSsidEncoded) {
  for (int ssid = 0; ssid <= 15; ++ssid) {
    SCOPED_TRACE(ssid);
    EncodeResult r = EncodeAddress("N0CALL-" + std::to_string(ssid));
    ASSERT_FALSE(r.error.has_value());
    EXPECT_EQ(DecodeAddress(r.field), ssid == 0 ? "N0CALL" : "N0CALL-" + std::to_string(ssid));
    EXPECT_EQ(DecodeAddressPadded(r.field), "N0CALL-" + std::to_string(ssid));
  }
}

TEST(SameAddress, ComparesCallBytesAndSsidBitsOnly) {
  struct SameCase {
    std::string a, b;  // hex
    bool same;
  };
  const SameCase cases[] = {
      {"AE 92 88 8A 62 40 E3", "AE 92 88 8A 62 40 62", true},   // H and end bits ignored
      {"AE 92 88 8A 62 40 62", "AE 92 88 8A 62 40 64", false},  // WIDE1-1 vs WIDE1-2
      {"AE 92 88 8A 62 40 62", "AE 92 88 8A 64 40 62", false},  // WIDE1 vs WIDE2
      {"40 40 40 40 40 40 60", "40 40 40 40 40 40 60", true},
      {"40 40 40 40 40 40 61", "40 40 40 40 40 40 E0", true},
      {"A4 8A 98 82 B2 40 60", "A4 8A 98 82 B2 40 62", false},  // RELAY is not RELAY-1
      {"A4 8A 98 82 B2 41 60", "A4 8A 98 82 B2 40 60", false},  // bit 0 of a call byte counts
      {"A4 8A 98 82 B2 40 1E", "A4 8A 98 82 B2 40 FF", true},
      {"A4 8A 98 82 B2 40 7E", "A4 8A 98 82 B2 40 7C", false},
      // Strings of other lengths: first six bytes whole, the last byte's SSID bits.
      {"", "", true},
      {"A4 8A", "A4 8A", true},
      {"A4 8A", "A4 8A 98", false},
      {"A4 8A 98 82 B2 40 60 62", "A4 8A 98 82 B2 40 62", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.a + " vs " + c.b);
    EXPECT_EQ(SameAddress(Hex(c.a), Hex(c.b)), c.same);
    EXPECT_EQ(SameAddress(Hex(c.b), Hex(c.a)), c.same);
  }
}

// A frame FEND, 00, APRS, NOCLUE-10, then `digis` digipeater fields (the last with the end
// bit unless `terminated` is false), 03 F0 and ">Hi" FEND.
Bytes FrameWithDigis(int digis, bool terminated = true) {
  Bytes frame = Hex("C0 00 82 A0 A4 A6 40 40 60 9C 9E 86 98 AA 8A 74");
  for (int i = 1; i <= digis; ++i) {
    frame += Hex("AE 92 88 8A 62 40 62");
    if (i == digis && terminated) frame.back() = '\x63';
  }
  return frame + Hex("03 F0 3E 48 69 C0");
}

TEST(FindPathEnd, GivesThePositionAfterTheLastDigipeater) {
  for (int k = 1; k <= 8; ++k) {
    SCOPED_TRACE(k);
    Bytes frame = FrameWithDigis(k);
    int end = FindPathEnd(frame);
    EXPECT_EQ(end, 17 + 7 * k);
    EXPECT_EQ(At(frame, end), 0x03);
  }
  // The end bit of the source is never looked at.
  Bytes sourceEnds = FrameWithDigis(2);
  sourceEnds[15] = '\x75';
  EXPECT_EQ(FindPathEnd(sourceEnds), 31);
  // An end bit on the frame's very last byte gives the position just past it.
  EXPECT_EQ(FindPathEnd(Slice(FrameWithDigis(1), 1, 23)), 24);
}

TEST(FindPathEnd, ZeroWhenTheFrameEndsBeforeAnEndBit) {
  // No field carries the end bit: the walk runs on through the information and stops at the
  // frame's end; so does every frame cut short before its end bit.
  EXPECT_EQ(FindPathEnd(FrameWithDigis(3, false)), 0);
  Bytes full = FrameWithDigis(1);
  for (int length = 0; length < 23; ++length) {
    SCOPED_TRACE(length);
    const std::vector<char> cut(full.begin(), full.begin() + length);  // exact heap copy
    EXPECT_EQ(FindPathEnd(std::string_view(cut.data(), cut.size())), 0);
  }
}

}  // namespace
}  // namespace skyrelay::ax25
