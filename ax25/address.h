// AX.25 address fields: encoding call signs and comma-separated paths from configuration
// text, decoding a field back to text, comparing fields and finding where a frame's address
// sequence ends. All pure; none reads past the bytes it is given.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "ax25/bytes.h"

namespace skyrelay::ax25 {

constexpr char kFend = '\xC0';
constexpr uint8_t kHBit = 0x80;
constexpr uint8_t kEndBit = 0x01;
constexpr uint8_t kSsidMask = 0x1E;
inline const Bytes kBlankAddress("\x40\x40\x40\x40\x40\x40\x60", 7);
inline const Bytes kAprsDestination("\x82\xA0\xA4\xA6\x40\x40\x60", 7);

struct EncodeResult {
  Bytes field;                       // the encoding (one field, or a whole path)
  std::optional<std::string> error;  // why the text cannot be encoded; field is empty then
};

// One call sign with an optional "-SSID" to a 7-byte AddressField. A text whose first byte is
// 0x80 or above is returned unchanged (already encoded).
EncodeResult EncodeAddress(std::string_view text);
// A comma-separated path to concatenated fields, end-of-address bits all clear.
EncodeResult EncodePath(std::string_view text);

// Short text of the first 7 bytes (blanks dropped, "-SSID" only when not 0).
Bytes DecodeAddress(std::string_view field);
// Fixed-width text of the first 7 bytes: six characters and "-SSID" always.
Bytes DecodeAddressPadded(std::string_view field);

// First six bytes equal and SSID bits (0x1E of the seventh) equal.
bool SameAddress(std::string_view a, std::string_view b);

// Position (1-based) of the first byte after the last address field, walking digipeater
// fields from 17; 0 when no field carries the end-of-address bit before the frame ends.
int FindPathEnd(std::string_view frame);

}  // namespace skyrelay::ax25
