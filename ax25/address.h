// AX.25 address fields: encoding call signs and comma-separated paths from configuration
// text, decoding a field back to text, comparing fields and finding where a frame's address
// sequence ends. All pure; none reads past the bytes it is given.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "util/bytes.h"

namespace skyrelay::ax25 {

constexpr char kFend = '\xC0';
constexpr uint8_t kHBit = 0x80;
constexpr uint8_t kEndBit = 0x01;
constexpr uint8_t kSsidMask = 0x1E;
// A blank in a call field (0x20 shifted left one bit).
constexpr uint8_t kShiftedBlank = 0x40;
inline const Bytes kAprsDestination("\x82\xA0\xA4\xA6\x40\x40\x60", 7);

struct EncodeResult {
  Bytes field;                       // the encoding (one field, or a whole path)
  std::optional<std::string> error;  // why the text cannot be encoded; field is empty then
};

// One call sign with an optional "-SSID" to a 7-byte AddressField: upper-cased, call cut or
// blank-filled to six, SSID byte = round-half-even(SSID x 2) OR 0x60 with no range check
// beyond a byte. Empty text gives BlankAddress. A text whose first byte is 0x80 or above is
// returned unchanged (already encoded). Errors: "SSID out of range" (doubled SSID outside
// 0..255) and "call sign byte 0xNN cannot be encoded" (a byte >= 0x80 in call positions 2-6).
EncodeResult EncodeAddress(std::string_view text);
// A comma-separated path to concatenated fields, end-of-address bits all clear. Blanks in
// front of each item are dropped; an empty item is BlankAddress. An item's error names the
// item: "SSID out of range in WIDE-300".
EncodeResult EncodePath(std::string_view text);

// The character of one call byte: the byte halved, ties to even, so 0x83 and 0x85 both give
// 'B' and 0x41 a blank. Inline: every address the station writes as text goes through it.
inline char DecodeCallByte(uint8_t b) {
  int half = b / 2;
  if ((b & 1) && (half & 1)) ++half;  // half + 0.5 rounds up only onto an even value
  return static_cast<char>(half);
}

// Short text of the first 7 bytes (blanks dropped, "-SSID" only when not 0). A shorter string
// decodes the call bytes it holds, and shows no SSID when it has no seventh byte.
Bytes DecodeAddress(std::string_view field);
// The same text added to the end of `out`.
void AppendAddress(Bytes& out, std::string_view field);
// Fixed-width text of the first 7 bytes: six characters and "-SSID" always. A shorter string
// is decoded as if filled up with blank bytes (0x40) and SSID 0.
Bytes DecodeAddressPadded(std::string_view field);

// First six bytes equal (a shorter string takes part whole) and the SSID bits (0x1E) of the
// two strings' last bytes equal; H, reserved and end-of-address bits are ignored.
bool SameAddress(std::string_view a, std::string_view b);

// Position (1-based) of the first byte after the last address field, walking digipeater
// fields from 17 (the source's end-of-address bit is not looked at): 24 for one digipeater,
// 17 + 7k for k. 0 when no walked field carries the end-of-address bit before the frame ends.
// The result may be one past the frame's end when the end bit sits on its very last byte.
int FindPathEnd(std::string_view frame);

}  // namespace skyrelay::ax25
