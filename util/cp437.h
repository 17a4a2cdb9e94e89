// The IBM PC code page 437 glyphs: how every screen cell byte looks on a Unicode terminal or
// in a UTF-8 log. No byte maps to a control character, so console text drawn through this
// table can never move a cursor or program a terminal.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace skyrelay::util {

// The glyph of `byte` as a Unicode code point: 0x00 a blank, 0x01-0x1F the PC's symbols
// (smiley, card suits, arrows, ...), 0x20-0x7E ASCII, 0x7F the house, 0x80-0xFF code page 437.
char32_t Cp437Glyph(uint8_t byte);

// Appends `codePoint` to `out` in UTF-8.
void AppendUtf8(std::string& out, char32_t codePoint);

// Every byte of `bytes` as its glyph, in UTF-8.
std::string Cp437ToUtf8(std::string_view bytes);

}  // namespace skyrelay::util
