// Text helpers of the report: log text (UTF-8 with code page 437 glyphs) back to the bytes
// the station showed, and escaping for HTML and JSON.
#pragma once

#include <string>
#include <string_view>

namespace skyrelay::report {

// Each UTF-8 character of `text` back to the byte whose code page 437 glyph it is (a blank
// stays a blank); a character that is no such glyph, or a broken UTF-8 sequence, gives "?".
std::string Utf8ToCp437(std::string_view text);

// `text` safe inside HTML text and attribute values.
std::string HtmlEscape(std::string_view text);

// `text` as a JSON string with its quotes; bytes that are not valid UTF-8 become U+FFFD.
std::string JsonString(std::string_view text);

}  // namespace skyrelay::report
