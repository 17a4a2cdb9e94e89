#include "ax25/frame_layout.h"

#include <algorithm>

#include "ax25/address.h"

namespace skyrelay::ax25 {

bool TransmitsOn(std::string_view mask, int subPort) {
  return Has(mask, subPort + 1) && At(mask, subPort + 1) > '1';
}

bool ReportsOn(std::string_view mask, int subPort) {
  return !(Has(mask, subPort + 1) && At(mask, subPort + 1) == '0');
}

int SubPortOf(std::string_view frame) { return Has(frame, 2) ? (At(frame, 2) & 0xF0) / 16 : 0; }

Bytes OwnFrameHead(std::string_view source, std::string_view path) {
  Bytes head{kFend, '\x00'};
  head.reserve(2 + kAprsDestination.size() + source.size() + path.size() + 2);
  head += kAprsDestination;
  head += source;
  if (path.empty() && !source.empty()) head.back() = static_cast<char>(head.back() | kEndBit);
  head += path;
  head += "\x03\xF0";
  return head;
}

Bytes SpliceFrame(std::string_view frame, int keep, std::string_view insert, int resumeAt) {
  // Bytes 1 to `keep` and from `resumeAt` on, clipped to the frame as Slice clips them, put
  // together in one buffer.
  const size_t head = keep < 1 ? 0 : std::min(static_cast<size_t>(keep), frame.size());
  const size_t from = static_cast<size_t>(resumeAt < 1 ? 1 : resumeAt) - 1;
  const std::string_view tail = from < frame.size() ? frame.substr(from) : std::string_view();
  Bytes out;
  out.reserve(head + insert.size() + tail.size());
  out.append(frame.substr(0, head));
  out.append(insert);
  out.append(tail);
  return out;
}

Bytes Information(std::string_view frame, int pair) {
  return Slice(frame, pair + 2, static_cast<int>(frame.size()) - 1);
}

Bytes InformationWithoutLastByte(std::string_view frame, int pair) {
  return Slice(frame, pair + 2, static_cast<int>(frame.size()) - 2);
}

}  // namespace skyrelay::ax25
