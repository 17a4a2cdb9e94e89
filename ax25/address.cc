#include "ax25/address.h"

#include <cmath>

#include "util/number.h"
#include "util/escape.h"
#include "util/whole.h"

namespace skyrelay::ax25 {
namespace {

constexpr int kCallLength = 6;

// x rounded to the nearest whole number, ties to the even one, independent of the FPU's
// rounding mode. Values beyond 2^52 are already whole.
double RoundHalfEven(double x) {
  double low = util::Floor(x);
  double rest = x - low;
  if (rest > 0.5) return low + 1;
  if (rest < 0.5) return low;
  return util::Floor(low / 2) * 2 == low ? low : low + 1;  // low even: halving is exact
}

std::string HexByte(uint8_t b) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  return std::string{'0', 'x', kDigits[b >> 4], kDigits[b & 0x0F]};
}

}  // namespace

EncodeResult EncodeAddress(std::string_view text) {
  Bytes work = text.empty() ? Bytes(kCallLength, ' ') : Bytes(text);
  // Already an encoded field: each value is encoded once, and a repeat leaves it alone.
  if (At(work, 1) >= 0x80) return {work, std::nullopt};
  work = UpperAscii(work);
  size_t hyphen = work.find('-');
  Bytes call = work.substr(0, hyphen);
  std::string_view ssidText;
  if (hyphen != Bytes::npos) ssidText = std::string_view(work).substr(hyphen + 1);

  call.resize(kCallLength, ' ');
  Bytes field;
  for (int pos = 1; pos <= kCallLength; ++pos) {
    uint8_t c = At(call, pos);
    // Position 1 is below 0x80 here; a high byte further on would lose its top bit.
    if (c >= 0x80) return {Bytes(), "call sign byte " + HexByte(c) + " cannot be encoded"};
    field.push_back(static_cast<char>(c << 1));
  }

  // The SSID is doubled before rounding (1.5 gives 3: SSID 1 and the end-of-address bit),
  // and every value a byte can take is accepted: 16 reads back as 0, 64 sets the H bit.
  std::optional<uint8_t> doubled =
      util::WholeNumber<uint8_t>(RoundHalfEven(util::ReadNumber(ssidText) * 2));
  if (!doubled) return {Bytes(), "SSID out of range"};
  field.push_back(static_cast<char>(*doubled | 0x60));
  return {field, std::nullopt};
}

EncodeResult EncodePath(std::string_view text) {
  Bytes rest = Bytes(text) + ",";
  Bytes path;
  size_t start = 0;
  while (start < rest.size()) {
    size_t comma = rest.find(',', start);
    std::string_view item = std::string_view(rest).substr(start, comma - start);
    start = comma + 1;
    size_t firstNonBlank = item.find_first_not_of(' ');
    item =
        firstNonBlank == std::string_view::npos ? std::string_view() : item.substr(firstNonBlank);
    EncodeResult one = EncodeAddress(item);
    if (one.error) return {Bytes(), *one.error + " in " + util::Excerpt(item)};
    path += one.field;
  }
  return {path, std::nullopt};
}

Bytes DecodeAddress(std::string_view field) {
  Bytes text;
  AppendAddress(text, field);
  return text;
}

void AppendAddress(Bytes& out, std::string_view field) {
  // Made in a buffer of the longest text, "ABCDEF-15", and added in one append.
  char text[kCallLength + 3];
  size_t length = 0;
  for (int pos = 1; pos <= kCallLength && Has(field, pos); ++pos) {
    char c = DecodeCallByte(At(field, pos));
    if (c != ' ') text[length++] = c;
  }
  if (Has(field, 7)) {
    int ssid = (At(field, 7) & kSsidMask) >> 1;
    if (ssid != 0) {
      // 1-15, in one or two digits.
      text[length++] = '-';
      if (ssid >= 10) text[length++] = '1';
      text[length++] = static_cast<char>('0' + ssid % 10);
    }
  }
  out.append(text, length);
}

Bytes DecodeAddressPadded(std::string_view field) {
  Bytes text;
  for (int pos = 1; pos <= kCallLength; ++pos) {
    text.push_back(Has(field, pos) ? DecodeCallByte(At(field, pos)) : ' ');
  }
  int ssid = Has(field, 7) ? (At(field, 7) & kSsidMask) >> 1 : 0;
  return text + "-" + std::to_string(ssid);
}

bool SameAddress(std::string_view a, std::string_view b) {
  if (a.substr(0, kCallLength) != b.substr(0, kCallLength)) return false;
  uint8_t lastA = a.empty() ? 0 : static_cast<uint8_t>(a.back());
  uint8_t lastB = b.empty() ? 0 : static_cast<uint8_t>(b.back());
  return (lastA & kSsidMask) == (lastB & kSsidMask);
}

int FindPathEnd(std::string_view frame) {
  int position = 10;
  do {
    position += 7;
    // A frame cut short, or one whose path never sets the end bit, has no path end.
    if (!Has(frame, position + 6)) return 0;
  } while ((At(frame, position + 6) & kEndBit) == 0);
  return position + 7;
}

}  // namespace skyrelay::ax25
