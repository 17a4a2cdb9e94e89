#include "ax25/monitor.h"

#include <string>

#include "ax25/address.h"

namespace skyrelay::ax25 {

namespace {

// Calls visit(o) with the first position o of each digipeater field, in order. The walk
// follows the end-of-address bits in 7-byte steps, whatever the bytes hold, but only through
// fields that lie whole inside the frame.
template <typename Visit>
void WalkDigipeaters(std::string_view frame, Visit visit) {
  int o = 10;
  while (Has(frame, o + 6) && (At(frame, o + 6) & kEndBit) == 0) {
    o += 7;
    if (!Has(frame, o + 6)) break;
    visit(o);
  }
}

// The addresses of the monitor text, added to `text`: source>destination and each digipeater.
void AppendAddressText(Bytes& text, std::string_view frame) {
  AppendAddress(text, Slice(frame, 10, 16));
  text += '>';
  AppendAddress(text, Slice(frame, 3, 9));

  WalkDigipeaters(frame, [&](int o) {
    text += ',';
    AppendAddress(text, Slice(frame, o, o + 6));
    uint8_t ssid = At(frame, o + 6);
    if (ssid & kHBit) {
      // "*" closes each run of repeated hops: WIDE1-1*,WIDE2-1 but WIDE1-1,WIDE2-1*.
      // A successor cut off by the frame's end counts as not repeated.
      bool nextRepeated = Has(frame, o + 13) && (At(frame, o + 13) & kHBit) != 0;
      if ((ssid & kEndBit) != 0 || !nextRepeated) text += "*";
    }
  });
}

}  // namespace

Bytes FormatMonitorText(std::string_view frame) {
  // Built in place: the text is about as long as the frame, with a little more for the
  // path's punctuation and SSIDs.
  Bytes text;
  text.reserve(frame.size() + 32);
  AppendAddressText(text, frame);

  int subPort = Has(frame, 2) ? At(frame, 2) >> 4 : 0;
  text += '/';
  if (subPort >= 10) text += '1';
  text += static_cast<char>('0' + subPort % 10);
  text += ':';
  int pair = FindUiPair(frame);
  // The closing FEND is the last byte and never shows.
  if (pair != 0) text += Slice(frame, pair + 2, static_cast<int>(frame.size()) - 1);
  if (!text.empty() && text.back() == '\r') text.pop_back();
  return text;
}

Bytes MonitorAddresses(std::string_view frame) {
  Bytes text;
  text.reserve(frame.size());
  AppendAddressText(text, frame);
  return text;
}

Bytes MonitorSource(std::string_view frame) { return DecodeAddress(Slice(frame, 10, 16)); }

std::vector<Bytes> HeardPath(std::string_view frame) {
  std::vector<Bytes> path;
  WalkDigipeaters(frame, [&](int o) {
    Bytes& entry = path.emplace_back();
    AppendAddress(entry, Slice(frame, o, o + 6));
    if (At(frame, o + 6) & kHBit) entry += '*';
  });
  return path;
}

Bytes TncSafeText(std::string_view text) {
  constexpr std::string_view kHex = "0123456789abcdef";
  Bytes safe;
  safe.reserve(text.size());
  for (char c : text) {
    const auto b = static_cast<uint8_t>(c);
    if (b <= 0x1B || (b >= 0x80 && b <= 0x9F)) {
      safe += "<0x";
      safe.push_back(kHex[b >> 4]);
      safe.push_back(kHex[b & 0x0F]);
      safe.push_back('>');
    } else {
      safe.push_back(c);
    }
  }
  return safe;
}

int FindUiPair(std::string_view frame) {
  // From one 03 byte to the next, each tested for the F0 after it.
  for (size_t i = frame.find('\x03'); i != std::string_view::npos && i + 1 < frame.size();
       i = frame.find('\x03', i + 1)) {
    if (frame[i + 1] == '\xF0') return static_cast<int>(i) + 1;
  }
  return 0;
}

}  // namespace skyrelay::ax25
