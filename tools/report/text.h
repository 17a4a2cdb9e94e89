// Text helpers of the report: log text (UTF-8 with code page 437 glyphs) back to the bytes
// the station showed, and escaping for HTML and JSON.
#pragma once

#include <string>
#include <string_view>

namespace skyrelay::report {

// Each UTF-8 character of `text` back to the byte whose code page 437 glyph it is (a blank
// stays a blank); a character that is no such glyph, or a broken UTF-8 sequence, gives "?".
std::string Utf8ToCp437(std::string_view text);
// The same into `out`, replacing what it held (its buffer is reused).
void Utf8ToCp437(std::string_view text, std::string& out);

// The station's bytes (a monitor text, a call) as the page shows them: printable ASCII as it
// is, control bytes (NUL to 0x1F and 0x7F: ESC, BEL, CR, ...) written \xNN as the console
// escapes them, and the bytes from 0x80 as their code page 437 glyph, as the console draws
// them. No byte comes out as a control character or a bidirectional override.
std::string DisplayBytes(std::string_view bytes);

// Log text in UTF-8 (a stop's message, a link's detail) as the page shows it: control
// characters (C0, DEL, C1), the bidirectional overrides and isolates (U+202A-202E,
// U+2066-2069) and broken UTF-8 written \xNN byte by byte; the rest as it is.
std::string DisplayText(std::string_view text);

// `text` safe inside HTML text and attribute values.
std::string HtmlEscape(std::string_view text);

// `text` as a JSON string with its quotes; bytes that are not valid UTF-8 become U+FFFD.
std::string JsonString(std::string_view text);

}  // namespace skyrelay::report
