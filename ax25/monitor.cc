#include "ax25/monitor.h"

#include <string>

#include "ax25/address.h"
#include "ax25/frame_layout.h"

namespace skyrelay::ax25 {

namespace {

// Calls visit(o) with the first position o of each of the frame's `fields` digipeater fields
// (DigipeaterFields), in order.
template <typename Visit>
void WalkDigipeaters(int fields, Visit visit) {
  for (int k = 0; k < fields; ++k) visit(kFirstEntry + k * kEntryLength);
}

// The addresses of the monitor text, added to `text`: source>destination and each of the
// frame's `fields` digipeaters.
void AppendAddressText(Bytes& text, std::string_view frame, int fields) {
  AppendAddress(text, SliceView(frame, 10, 16));
  text += '>';
  AppendAddress(text, SliceView(frame, 3, 9));

  WalkDigipeaters(fields, [&](int o) {
    text += ',';
    AppendAddress(text, SliceView(frame, o, o + 6));
    uint8_t ssid = At(frame, o + 6);
    if (ssid & kHBit) {
      // "*" closes each run of repeated hops: WIDE1-1*,WIDE2-1 but WIDE1-1,WIDE2-1*.
      // A successor cut off by the frame's end counts as not repeated.
      bool nextRepeated = Has(frame, o + 13) && (At(frame, o + 13) & kHBit) != 0;
      if ((ssid & kEndBit) != 0 || !nextRepeated) text += "*";
    }
  });
}

// Appends the text to `text`, built in place: it is about as long as the frame, with a
// little more for the path's punctuation and SSIDs.
void AppendFormat(Bytes& text, std::string_view frame, int pair, int fields) {
  text.reserve(text.size() + frame.size() + 32);
  AppendAddressText(text, frame, fields);

  int subPort = Has(frame, 2) ? At(frame, 2) >> 4 : 0;
  text += '/';
  if (subPort >= 10) text += '1';
  text += static_cast<char>('0' + subPort % 10);
  text += ':';
  // The closing FEND is the last byte and never shows.
  if (pair != 0) text += SliceView(frame, pair + 2, static_cast<int>(frame.size()) - 1);
  if (text.back() == '\r') text.pop_back();
}

std::vector<Bytes> Path(std::string_view frame, int fields) {
  std::vector<Bytes> path;
  WalkDigipeaters(fields, [&](int o) {
    Bytes& entry = path.emplace_back();
    AppendAddress(entry, Slice(frame, o, o + 6));
    if (At(frame, o + 6) & kHBit) entry += '*';
  });
  return path;
}

}  // namespace

Bytes FormatMonitorText(std::string_view frame) {
  Bytes text;
  AppendMonitorText(text, frame);
  return text;
}

Bytes FormatMonitorText(const HeardFrame& frame) {
  Bytes text;
  AppendFormat(text, frame.bytes, frame.uiPair, frame.digipeaters);
  return text;
}

void AppendMonitorText(Bytes& text, std::string_view frame) {
  AppendFormat(text, frame, FindUiPair(frame), DigipeaterFields(frame));
}

Bytes MonitorAddresses(std::string_view frame) {
  Bytes text;
  text.reserve(frame.size());
  AppendAddressText(text, frame, DigipeaterFields(frame));
  return text;
}

Bytes MonitorSource(std::string_view frame) { return DecodeAddress(SliceView(frame, 10, 16)); }

std::vector<Bytes> HeardPath(std::string_view frame) { return Path(frame, DigipeaterFields(frame)); }

std::vector<Bytes> HeardPath(const HeardFrame& frame) { return Path(frame.bytes, frame.digipeaters); }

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
