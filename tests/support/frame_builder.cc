/*
 * Turns one line of text into a KISS frame and a frame back into text. KissFrame cuts its input at
 * the colon, slash, arrow and commas and has Address encode each entry; EncodedPath does the same
 * for a bare path. ExplicitText goes the other way, walking the address fields up to the end bit
 * and printing them through FieldText. Text that cannot be read throws, while a damaged frame
 * comes back with a note in braces. No state is kept between calls.
 */
#include "tests/support/frame_builder.h"

#include <stdexcept>
#include <vector>

#include "tests/support/hex.h"

namespace skyrelay::testing {

namespace {

// An empty text gives one empty part and "A,,B" gives three, so callers can take the first part
// without a check. The parts are views into `text` and must not outlive it.
std::vector<std::string_view> SplitAt(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (;;) {
    size_t at = text.find(separator, start);
    parts.push_back(text.substr(start, at == std::string_view::npos ? at : at - start));
    if (at == std::string_view::npos) return parts;
    start = at + 1;
  }
}

// At most two digits are taken, so the value cannot overflow. "07" reads as 7, and the empty
// digits of a call ending in a hyphen throw.
int ReadSmallNumber(std::string_view digits, int max, std::string_view what) {
  if (digits.empty() || digits.size() > 2) throw std::invalid_argument("bad " + std::string(what));
  int value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') throw std::invalid_argument("bad " + std::string(what));
    value = value * 10 + (c - '0');
  }
  if (value > max) throw std::invalid_argument(std::string(what) + " out of range");
  return value;
}

// Short text of one field: call without blanks, "-SSID" unless 0, "*" when repeated, and
// the SSID byte in braces when its reserved bits are not both set.
std::string FieldText(std::string_view field) {
  std::string text;
  for (int i = 1; i <= 6; ++i) {
    char c = static_cast<char>(At(field, i) >> 1);
    if (c != ' ') text += c;
  }
  // At counts from 1 and substr from 0, so position 7 here and offset 6 below are the same byte.
  uint8_t ssidByte = At(field, 7);
  int ssid = (ssidByte & 0x1E) >> 1;
  if (ssid != 0) text += "-" + std::to_string(ssid);
  if (ssidByte & 0x80) text += "*";
  if ((ssidByte & 0x60) != 0x60) text += "{" + ToHex(field.substr(6, 1)) + "}";
  return text;
}

}  // namespace

Bytes Address(std::string_view call, bool repeated, bool last) {
  std::string_view name = call;
  int ssid = 0;
  size_t hyphen = call.find('-');
  if (hyphen != std::string_view::npos) {
    name = call.substr(0, hyphen);
    ssid = ReadSmallNumber(call.substr(hyphen + 1), 15, "SSID");
  }
  if (name.size() > 6) throw std::invalid_argument("call longer than six: " + std::string(call));
  Bytes field;
  for (size_t i = 0; i < 6; ++i) {
    char c = i < name.size() ? name[i] : ' ';
    field.push_back(static_cast<char>(static_cast<uint8_t>(c) << 1));
  }
  // "N0CALL-10" as the last entry gives 0x60 | 0x14 | 0x01 = 0x75.
  field.push_back(static_cast<char>(0x60 | (ssid << 1) | (repeated ? 0x80 : 0) | (last ? 0x01 : 0)));
  return field;
}

Bytes EncodedPath(std::string_view path) {
  std::vector<std::string_view> items = SplitAt(path, ',');
  Bytes out;
  for (size_t i = 0; i < items.size(); ++i) out += Address(items[i], false, i + 1 == items.size());
  return out;
}

Bytes KissFrame(std::string_view text) {
  size_t colon = text.find(':');
  if (colon == std::string_view::npos) throw std::invalid_argument("no ':' in frame text");
  std::string_view header = text.substr(0, colon);
  std::string_view info = text.substr(colon + 1);

  int subPort = 0;
  // Only the header is searched, so a slash in the information field is left alone.
  size_t slash = header.rfind('/');
  if (slash != std::string_view::npos) {
    subPort = ReadSmallNumber(header.substr(slash + 1), 15, "sub-port");
    header = header.substr(0, slash);
  }
  size_t arrow = header.find('>');
  if (arrow == std::string_view::npos) throw std::invalid_argument("no '>' in frame text");
  std::string_view source = header.substr(0, arrow);
  std::vector<std::string_view> rest = SplitAt(header.substr(arrow + 1), ',');
  std::string_view destination = rest[0];
  rest.erase(rest.begin());

  Bytes frame;
  frame.push_back('\xC0');
  frame.push_back(static_cast<char>(subPort << 4));
  frame += Address(destination);
  frame += Address(source, false, rest.empty());
  for (size_t i = 0; i < rest.size(); ++i) {
    std::string_view item = rest[i];
    bool repeated = !item.empty() && item.back() == '*';
    // The star has to go before encoding: in "DIGI-1*" it would be read as an SSID digit and
    // throw.
    if (repeated) item.remove_suffix(1);
    frame += Address(item, repeated, i + 1 == rest.size());
  }
  frame += "\x03\xF0";
  frame.append(info);
  frame.push_back('\xC0');
  return frame;
}

std::string ExplicitText(std::string_view frame) {
  // FEND, the command byte and two seven-byte addresses make 16 bytes.
  if (frame.size() < 16) return "{short frame " + std::to_string(frame.size()) + " bytes}";
  std::string text = FieldText(frame.substr(9, 7)) + ">" + FieldText(frame.substr(2, 7));
  int end = 16;  // last byte of the last address read so far
  while (!(At(frame, end) & 0x01)) {
    // Checked before the next field is read, so a path with no end bit stops at the end of the
    // frame.
    if (!Has(frame, end + 7)) return text + "{path runs off the frame}";
    text += "," + FieldText(frame.substr(end, 7));
    end += 7;
  }
  text += "/" + std::to_string(At(frame, 2) >> 4);
  if (!Has(frame, end + 2) || At(frame, end + 1) != 0x03 || At(frame, end + 2) != 0xF0) {
    text += ":{no 03 F0 after the path}";
    return text;
  }
  std::string_view info = frame.substr(end + 2);
  if (!info.empty() && static_cast<uint8_t>(info.back()) == 0xC0) info.remove_suffix(1);
  return text + ":" + std::string(info);
}

}  // namespace skyrelay::testing
