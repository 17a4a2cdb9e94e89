#include "util/number.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace skyrelay::util {
namespace {

struct NumberCase {
  std::string text;
  double expected;
};

TEST(ReadNumber, ReadsTheNumberAtTheStartOfText) {
  const NumberCase cases[] = {
      {"", 0},
      {"X", 0},
      {"-", 0},
      {".", 0},
      {"+", 0},
      {"E5", 0},
      {"0", 0},
      {"10", 10},
      {"007", 7},
      {"+3", 3},
      {"-5", -5},
      {"1.5", 1.5},
      {".25", 0.25},
      {"-.5", -0.5},  // a sign directly before the point
      {"2.", 2},
      {"1.2.3", 1.2},  // a second point cannot continue the number
      {"1-2", 1},      // the SSID text of TEST-1-2
      {"12AB", 12},
      // Blanks, tabs and LFs before the number; blanks, tabs, LFs, CRs inside it.
      {"  \t\n42", 42},
      {"\r42", 0},  // a CR before the number is not skipped
      {"1 5", 15},
      {"1\t2\n3\r4", 1234},
      {"- 2", -2},
      {"1 . 5", 1.5},
      {"300 ", 300},
      // Exponents with E or D, either case, optional sign, blanks allowed inside.
      {"1E3", 1000},
      {"1e3", 1000},
      {"25D-1", 2.5},
      {"25d-1", 2.5},
      {"1.5E+2", 150},
      {"1E 2", 100},
      {"1E", 1},  // an exponent without digits adds nothing
      {"1E-", 1},
      {"7EX", 7},
      {"0E999999999999999999999", 0},
      // Hexadecimal and octal.
      {"&H10", 16},
      {"&hff", 255},
      {"&HfF", 255},
      {"&H1G", 1},
      {"&H", 0},
      {"&H 1", 0},  // no blanks inside a hexadecimal number
      {" &O17", 15},
      {"&o8", 0},
      {"&O178", 15},
      {"&", 0},
      {"&X1", 0},
      {"-&H10", 0},  // no sign in front of & and H
      {"&H7FFFFFFF", 2147483647.0},
      {"&HFFFF", 65535},  // a whole number, not a 16-bit pattern
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("text \"" + c.text + "\"");
    EXPECT_DOUBLE_EQ(ReadNumber(c.text), c.expected);
  }
}

TEST(ReadNumber, MagnitudesBeyondDoubleRangeAreInfinityOrZero) {
  EXPECT_EQ(ReadNumber("1E400"), HUGE_VAL);
  EXPECT_EQ(ReadNumber("-1D400"), -HUGE_VAL);
  EXPECT_EQ(ReadNumber("9E99999999999999999999999999"), HUGE_VAL);
  EXPECT_EQ(ReadNumber("1E-400"), 0);
  EXPECT_EQ(ReadNumber(std::string(500, '9')), HUGE_VAL);
  EXPECT_DOUBLE_EQ(ReadNumber(std::string(300, '0') + "12"), 12);
  EXPECT_DOUBLE_EQ(ReadNumber("0." + std::string(300, '0') + "1E302"), 10);
  EXPECT_DOUBLE_EQ(ReadNumber("1.7976931348623157E308"), 1.7976931348623157E308);
  EXPECT_EQ(ReadNumber("&H" + std::string(300, 'F')), HUGE_VAL);
}

}  // namespace
}  // namespace skyrelay::util
