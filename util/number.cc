// Compiled for size: this code runs at start-up or now and then, off the path a heard frame takes.
#include "util/number.h"

#include <charconv>
#include <cmath>
#include <string>

#include "util/bytes.h"

namespace skyrelay::util {
namespace {

bool IsInnerBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int DigitValue(char c, int base) {
  c = UpperAscii(c);
  int v = -1;
  if (c >= '0' && c <= '9')
    v = c - '0';
  else if (c >= 'A' && c <= 'F')
    v = c - 'A' + 10;
  return v < base ? v : -1;
}

// &H / &O: whole digits in `base`, accumulated in double so any length stays defined (a
// very long run of digits ends at infinity, never overflows an integer).
double ReadRadix(std::string_view text, size_t i, int base) {
  double value = 0;
  for (; i < text.size(); ++i) {
    int d = DigitValue(text[i], base);
    if (d < 0) break;
    value = value * base + d;
  }
  return value;
}

// Skips the blanks a decimal number may hold inside it.
size_t SkipInner(std::string_view text, size_t i) {
  while (i < text.size() && IsInnerBlank(text[i])) ++i;
  return i;
}

}  // namespace

double ReadNumber(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n')) ++i;
  if (i < text.size() && text[i] == '&') {
    if (i + 1 >= text.size()) return 0;
    char kind = UpperAscii(text[i + 1]);
    if (kind == 'H') return ReadRadix(text, i + 2, 16);
    if (kind == 'O') return ReadRadix(text, i + 2, 8);
    return 0;
  }

  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    i = SkipInner(text, i + 1);
  }

  // The mantissa digits are gathered without the blanks and without the point; the point's
  // place is kept as the count of digits before it.
  std::string digits;
  long long integerDigits = 0;
  bool seenPoint = false;
  for (; i < text.size(); i = SkipInner(text, i + 1)) {
    char c = text[i];
    if (IsDigit(c)) {
      digits.push_back(c);
      if (!seenPoint) ++integerDigits;
    } else if (c == '.' && !seenPoint) {
      seenPoint = true;
    } else {
      break;
    }
  }
  if (digits.empty()) return negative ? -0.0 : 0.0;

  // Exponent: E or D, optional sign, digits. Its value is clamped far beyond double range so
  // a huge exponent can neither overflow the counter nor change the result.
  constexpr long long kExponentClamp = 1'000'000;
  long long exponent = 0;
  if (i < text.size() && (UpperAscii(text[i]) == 'E' || UpperAscii(text[i]) == 'D')) {
    i = SkipInner(text, i + 1);
    bool expNegative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
      expNegative = text[i] == '-';
      i = SkipInner(text, i + 1);
    }
    for (; i < text.size() && IsDigit(text[i]); i = SkipInner(text, i + 1)) {
      if (exponent < kExponentClamp) exponent = exponent * 10 + (text[i] - '0');
    }
    if (expNegative) exponent = -exponent;
  }

  // Leading zeros carry no value; dropping them keeps the scientific form short.
  size_t firstNonZero = digits.find_first_not_of('0');
  if (firstNonZero == std::string::npos) return negative ? -0.0 : 0.0;
  // digits = 0.d1d2d3... x 10^(integerDigits - firstNonZero + exponent).
  long long scale = integerDigits - static_cast<long long>(firstNonZero) + exponent;
  if (scale > 400) return negative ? -HUGE_VAL : HUGE_VAL;
  if (scale < -400) return negative ? -0.0 : 0.0;
  std::string normal = "0." + digits.substr(firstNonZero) + "e" + std::to_string(scale);
  double value = 0;
  auto [ptr, ec] = std::from_chars(normal.data(), normal.data() + normal.size(), value);
  if (ec == std::errc::result_out_of_range) value = scale > 0 ? HUGE_VAL : 0.0;
  (void)ptr;
  return negative ? -value : value;
}

}  // namespace skyrelay::util
