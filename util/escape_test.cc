#include "util/escape.h"

#include <gtest/gtest.h>

namespace skyrelay::util {
namespace {

TEST(Escaped, OnlyPrintableAsciiPassesRaw) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"N0CALL-1 WIDE2-2 ~", "N0CALL-1 WIDE2-2 ~"},
      {"a\x1B[2Jb", "a\\x1B[2Jb"},
      {std::string("\0\r\n\x7F", 4), "\\x00\\x0D\\x0A\\x7F"},
      {"\x80\xC9\xFF", "\\x80\\xC9\\xFF"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.out);
    EXPECT_EQ(Escaped(c.in), c.out);
  }
}

}  // namespace
}  // namespace skyrelay::util

namespace skyrelay::util {
namespace {

TEST(Excerpt, CutsLongValuesAndCountsWhatWasLeftOut) {
  EXPECT_EQ(Excerpt("9600", 4), "9600");
  EXPECT_EQ(Excerpt("96000", 4), "9600... (1 more bytes)");
  EXPECT_EQ(Excerpt(std::string(300000, 'A')), std::string(kExcerptBytes, 'A') + "... (" +
                                                   std::to_string(300000 - kExcerptBytes) +
                                                   " more bytes)");
  // Escaped after the cut: the kept bytes grow to \xNN, the count stays the bytes left out.
  EXPECT_EQ(EscapedExcerpt(std::string("\x1B\x1B\x1B", 3), 2), "\\x1B\\x1B... (1 more bytes)");
}

}  // namespace
}  // namespace skyrelay::util
