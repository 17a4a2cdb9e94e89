#include "util/cp437.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <set>

namespace skyrelay::util {
namespace {

TEST(Cp437, KeyRowsInUtf8) {
  struct Case {
    std::string bytes;
    std::string utf8;
  };
  const Case cases[] = {
      {std::string("\x00", 1), " "},
      {"\x01\x02\x03\x04\x05\x06\x07\x08", "☺☻♥♦♣♠•◘"},
      {"\x09\x0A\x0B\x0C\x0D\x0E\x0F", "○◙♂♀♪♫☼"},
      {"\x10\x11\x12\x13\x14\x15\x16\x17", "►◄↕‼¶§▬↨"},
      {"\x18\x19\x1A\x1B\x1C\x1D\x1E\x1F", "↑↓→←∟↔▲▼"},
      {" AZaz09~!", " AZaz09~!"},
      {"\x7F", "⌂"},
      {"\x80\x81\x8E\x9A\x9E\x9F", "ÇüÄÜ₧ƒ"},
      {"\xA9\xAB\xAE\xAF", "⌐½«»"},
      {"\xB0\xB3\xBA\xC4\xC5\xCD\xCE\xDB\xDF", "░│║─┼═╬█▀"},
      {"\xE0\xE1\xE3\xE6\xEC", "αßπµ∞"},
      {"\xF1\xF8\xF9\xFA\xFB\xFC\xFD\xFE\xFF", "±°∙·√ⁿ²■\u00A0"},
      {"", ""},
      // An escape sequence and a CR inside a frame come out as harmless symbols.
      {"\x1B]0;x\x07\x0D\x0A", "←]0;x•♪◙"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.utf8);
    EXPECT_EQ(Cp437ToUtf8(c.bytes), c.utf8);
  }
}

// Every byte has a glyph of its own, and none is a terminal control (C0, DEL or C1).
TEST(Cp437, NoByteIsAControlAndAllAreDistinct) {
  std::set<char32_t> seen;
  for (int b = 0; b < 256; ++b) {
    SCOPED_TRACE(b);
    char32_t g = Cp437Glyph(static_cast<uint8_t>(b));
    EXPECT_FALSE(g < 0x20 || (g >= 0x7F && g < 0xA0)) << std::hex << static_cast<uint32_t>(g);
    if (b != 0x00 && b != 0x20) {
      EXPECT_TRUE(seen.insert(g).second) << "duplicate glyph";
    }
  }
  EXPECT_EQ(Cp437Glyph(0x00), Cp437Glyph(0x20));
}

// The upper half agrees with the C library's own IBM437 table, where it has one.
TEST(Cp437, UpperHalfMatchesLibcTable) {
  iconv_t cd = iconv_open("UTF-8", "IBM437");
  if (cd == reinterpret_cast<iconv_t>(-1)) GTEST_SKIP() << "no IBM437 converter in this libc";
  for (int b = 0x80; b < 0x100; ++b) {
    SCOPED_TRACE(b);
    char in = static_cast<char>(b);
    char out[8] = {};
    char* inp = &in;
    char* outp = out;
    size_t inLeft = 1, outLeft = sizeof out;
    ASSERT_NE(iconv(cd, &inp, &inLeft, &outp, &outLeft), static_cast<size_t>(-1));
    EXPECT_EQ(Cp437ToUtf8(std::string(1, in)), std::string(out, outp));
  }
  iconv_close(cd);
}

TEST(Cp437, Utf8EncodingLengths) {
  struct Case {
    char32_t c;
    std::string utf8;
  };
  const Case cases[] = {{U'A', "A"},        {0xA0, "\xC2\xA0"},         {0x7FF, "\xDF\xBF"},
                        {0x800, "\xE0\xA0\x80"}, {0x263A, "\xE2\x98\xBA"}, {0x1F600, "\xF0\x9F\x98\x80"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<uint32_t>(c.c));
    std::string out;
    AppendUtf8(out, c.c);
    EXPECT_EQ(out, c.utf8);
  }
}

}  // namespace
}  // namespace skyrelay::util
