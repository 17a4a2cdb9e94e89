/*
 * Converts between hex text and raw bytes, throwing std::invalid_argument on a character that is
 * neither a hex digit nor a separator, and on a digit left without its pair.
 */
#include "tests/support/hex.h"

#include <cctype>
#include <stdexcept>

namespace skyrelay::testing {

std::string Hex(std::string_view hex) {
  std::string out;
  int nibbles = 0;
  int value = 0;
  for (char c : hex) {
    if (std::isspace(static_cast<unsigned char>(c)) || c == ',') continue;
    if (!std::isxdigit(static_cast<unsigned char>(c))) throw std::invalid_argument("bad hex");
    value = value * 16 + (std::isdigit(static_cast<unsigned char>(c))
                              ? c - '0'
                              : std::toupper(static_cast<unsigned char>(c)) - 'A' + 10);
    // For "C0", C gives 12 and 0 makes it 12 * 16 + 0 = 192. Separators do not reset the count, so
    // "C 0" reads the same.
    if (++nibbles == 2) {
      out.push_back(static_cast<char>(value));
      nibbles = 0;
      value = 0;
    }
  }
  if (nibbles != 0) throw std::invalid_argument("odd hex");
  return out;
}

std::string ToHex(std::string_view bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (unsigned char b : bytes) {
    if (!out.empty()) out.push_back(' ');
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 15]);
  }
  return out;
}

}  // namespace skyrelay::testing
