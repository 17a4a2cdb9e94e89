// Arbitrary bytes as monitor text: the parser stays inside the text, fails with a reason and
// no frame or gives a whole frame, and the frame it gives prints as a text that parses back
// to the very same frame.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "ax25/monitor.h"
#include "ax25/tnc2_text.h"

using namespace skyrelay;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exact-size heap copy, so any read past the end is caught.
  std::vector<char> text(data, data + size);
  std::string_view view(text.data(), text.size());

  ax25::Tnc2Result result = ax25::FrameFromTnc2Text(view);
  if (result.error) {
    if (!result.frame.empty()) std::abort();
    return 0;
  }
  // FEND, command byte, two addresses, 03 F0, FEND at least; whole 7-byte fields.
  const Bytes& frame = result.frame;
  if (frame.size() < 19 || frame.front() != '\xC0' || frame.back() != '\xC0') std::abort();
  if ((static_cast<uint8_t>(frame[1]) & 0x0F) != 0) std::abort();

  // The printed form of the frame is monitor text for the same frame.
  Bytes printed = ax25::FormatMonitorText(frame);
  ax25::Tnc2Result again = ax25::FrameFromTnc2Text(printed);
  // The station drops one CR ending the information, which the parse cannot know of.
  bool endsInCr = frame.size() >= 2 && frame[frame.size() - 2] == '\r';
  if (again.error) std::abort();
  if (endsInCr) return 0;
  if (again.frame != frame || ax25::FormatMonitorText(again.frame) != printed) std::abort();
  return 0;
}
