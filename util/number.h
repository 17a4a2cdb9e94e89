// The station's one rule for reading a number from text (SSIDs, B, HOLD): leading blanks,
// tabs and LFs skipped; blanks, tabs, LFs and CRs inside a decimal number ignored; sign,
// digits, decimal point, exponent with E or D; &H hexadecimal and &O octal. Not a number: 0.
#pragma once

#include <string_view>

namespace skyrelay::util {

// Reads the number at the start of `text`; stops at the first byte that cannot continue it.
// Decimal: [+|-] digits [. digits] [E|D [+|-] digits], blanks/tabs/LFs/CRs allowed anywhere
// after the first byte of the number ("1 5" is 15, "- 2" is -2); E, D, H, O and the hex
// digits are accepted in either case. A magnitude beyond double range gives +/-infinity, one
// below it 0. "&H" hex digits and "&O" octal digits read as a whole non-negative number (no
// sign, fraction or inner blanks; "-&H10" is 0); "&" without H or O reads 0.
double ReadNumber(std::string_view text);

}  // namespace skyrelay::util
