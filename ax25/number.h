// The station's one rule for reading a number from text (SSIDs, B, HOLD): leading blanks,
// tabs and LFs skipped; blanks, tabs, LFs and CRs inside a decimal number ignored; sign,
// digits, decimal point, exponent with E or D; &H hexadecimal and &O octal. Not a number: 0.
#pragma once

#include <string_view>

namespace skyrelay::ax25 {

// Reads the number at the start of `text`; stops at the first byte that cannot continue it.
double ReadNumber(std::string_view text);

}  // namespace skyrelay::ax25
