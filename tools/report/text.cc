/*
 * Turns log text and station bytes into the forms the report needs: code page 437 bytes, visible
 * text, HTML and JSON. The readers of UTF-8 share one strict decoder, which reports a broken
 * sequence as length 0; each then deals with a single byte and goes on at the next, so bad input
 * cannot stall a loop. HtmlEscape() looks at markup alone and leaves control characters in, while
 * the two display functions leave markup in, so neither kind replaces the other.
 */
#include "tools/report/text.h"

#include <cstdint>
#include <cstring>

#include "util/cp437.h"
#include "util/escape.h"

namespace skyrelay::report {
namespace {

// The code point of the UTF-8 sequence at `pos` and its length; length 0 when broken.
std::pair<char32_t, size_t> DecodeUtf8(std::string_view s, size_t pos) {
  uint8_t b = static_cast<uint8_t>(s[pos]);
  if (b < 0x80) return {b, 1};
  size_t length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 0;
  if (length == 0 || b >= 0xF8 || pos + length > s.size()) return {0, 0};
  // Keeps the payload bits of the lead byte: 5 for length 2, 4 for 3, 3 for 4. C3 A9 gives 3, then
  // (3 << 6) | 0x29 = 0xE9.
  char32_t cp = b & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) {
    uint8_t c = static_cast<uint8_t>(s[pos + i]);
    if ((c & 0xC0) != 0x80) return {0, 0};
    cp = (cp << 6) | (c & 0x3F);
  }
  // Overlong forms and surrogates are broken sequences too.
  static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  // C0 AF decodes to 0x2F, below the 0x80 that two bytes must reach, so a slash written the long
  // way is refused.
  if (cp < kMin[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {0, 0};
  return {cp, length};
}

}  // namespace

std::string Utf8ToCp437(std::string_view text) {
  std::string out;
  Utf8ToCp437(text, out);
  return out;
}

void Utf8ToCp437(std::string_view text, std::string& out) {
  // Text of printable ASCII alone, the most of any log, stands for itself: sixteen bytes are
  // tested at a time for one below 0x20 or from 0x7F.
  using Block = uint8_t __attribute__((vector_size(16)));
  size_t plain = 0;
  for (; plain + 16 <= text.size(); plain += 16) {
    Block b;
    std::memcpy(&b, text.data() + plain, 16);
    Block outside = (b < 0x20) | (b >= 0x7F);
    // The comparisons set all bits of each byte that matches, so a non-zero half means a byte
    // outside the range; the byte loop after this one finds it.
    uint64_t halves[2];
    std::memcpy(halves, &outside, 16);
    if (halves[0] | halves[1]) break;
  }
  while (plain < text.size() && text[plain] >= 0x20 && text[plain] < 0x7F) ++plain;
  if (plain == text.size()) {
    out.assign(text);
    return;
  }
  // From here `text` is read while `out` is written, so `text` must not be a view of `out`.
  out.clear();
  out.reserve(text.size());
  for (size_t pos = 0; pos < text.size();) {
    // Printable ASCII stands for itself: copy the whole run at once.
    size_t run = pos;
    while (run < text.size() && text[run] >= 0x20 && text[run] < 0x7F) ++run;
    if (run > pos) {
      out.append(text, pos, run - pos);
      pos = run;
      continue;
    }
    auto [cp, length] = DecodeUtf8(text, pos);
    if (length == 0) {
      out.push_back('?');
      ++pos;
      continue;
    }
    pos += length;
    if (cp >= 0x20 && cp < 0x7F) {
      out.push_back(static_cast<char>(cp));
      continue;
    }
    char found = '?';
    // The lowest byte wins if a glyph occurs twice, and byte 0 is never given.
    for (int b = 1; b < 256; ++b) {
      if (util::Cp437Glyph(static_cast<uint8_t>(b)) == cp) {
        found = static_cast<char>(b);
        break;
      }
    }
    out.push_back(found);
  }
}

std::string DisplayBytes(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes) {
    auto b = static_cast<uint8_t>(c);
    if (b >= 0x20 && b < 0x7F) {
      out.push_back(c);
    } else if (b < 0x80) {
      out += util::Escaped(std::string_view(&c, 1));
    } else {
      util::AppendUtf8(out, util::Cp437Glyph(b));
    }
  }
  return out;
}

std::string DisplayText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t pos = 0; pos < text.size();) {
    auto [cp, length] = DecodeUtf8(text, pos);
    const bool unsafe = length == 0 || cp < 0x20 || (cp >= 0x7F && cp < 0xA0) ||
                        (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069);
    // A length of 0 would leave `pos` where it is and the loop would not end.
    if (length == 0) length = 1;
    if (unsafe) {
      out += util::Escaped(text.substr(pos, length));
    } else {
      out.append(text.substr(pos, length));
    }
    pos += length;
  }
  return out;
}

std::string HtmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Bytes of longer UTF-8 sequences are all 0x80 or above, so none is taken for markup.
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

std::string JsonString(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (size_t pos = 0; pos < text.size();) {
    auto [cp, length] = DecodeUtf8(text, pos);
    if (length == 0) {
      out += "\xEF\xBF\xBD";
      ++pos;
      continue;
    }
    if (cp == '"' || cp == '\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x20) {
      out += "\\u00";
      out.push_back(kHex[cp >> 4]);
      out.push_back(kHex[cp & 15]);
    } else {
      out.append(text.substr(pos, length));
    }
    pos += length;
  }
  return out + "\"";
}

}  // namespace skyrelay::report
