// Hex text ("C0 00 82 ...", blanks optional) to bytes, and bytes to spaced upper-case hex.
#pragma once

#include <string>
#include <string_view>

namespace skyrelay::testing {

std::string Hex(std::string_view hex);
std::string ToHex(std::string_view bytes);

}  // namespace skyrelay::testing
