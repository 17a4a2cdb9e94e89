// Arbitrary bytes as a received frame, as address fields and as configuration text: the
// monitor text, its source and path, the decoders, the comparison, the path walk, the number
// rule and the encoders must stay inside the bytes, stay defined and agree with each other.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "ax25/address.h"
#include "ax25/monitor.h"
#include "util/number.h"

using namespace skyrelay;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exact-size heap copy (a std::string would keep short inputs in its own buffer, where
  // a read past the end goes unseen), so any read past the end is caught.
  std::vector<char> frame(data, data + size);
  std::string_view view(frame.data(), frame.size());

  Bytes text = ax25::FormatMonitorText(view);
  // Whatever the bytes, the text holds the ">" between the addresses and the "/" of the
  // sub-port.
  if (text.find('>') == Bytes::npos || text.find('/') == Bytes::npos) std::abort();

  // The source and the path as the event log names them: the source as the text begins, at
  // most one entry per whole field after the source, each one short text and its mark.
  const Bytes source = ax25::MonitorSource(view);
  if (text.compare(0, source.size() + 1, source + ">") != 0) std::abort();
  const std::vector<Bytes> heardPath = ax25::HeardPath(view);
  if (size < 23 ? !heardPath.empty() : heardPath.size() > (size - 16) / 7) std::abort();
  for (const Bytes& entry : heardPath) {
    if (entry.size() > 10) std::abort();
  }

  Bytes shortText = ax25::DecodeAddress(view);
  Bytes padded = ax25::DecodeAddressPadded(view);
  if (shortText.size() > 9 || padded.size() < 8 || padded.size() > 9) std::abort();

  int end = ax25::FindPathEnd(view);
  if (end != 0 && (end < 24 || (end - 17) % 7 != 0 || end > static_cast<int>(size) + 1)) {
    std::abort();
  }

  // Compare the two halves of the input and each with itself.
  std::string_view a = view.substr(0, size / 2);
  std::string_view b = view.substr(size / 2);
  bool same = ax25::SameAddress(a, b);
  if (same != ax25::SameAddress(b, a)) std::abort();
  if (!ax25::SameAddress(a, a) || !ax25::SameAddress(b, b)) std::abort();

  // The same bytes as configuration text: the number rule always gives a number (infinity
  // at worst, never NaN), and the encoders never fail silently and always give whole fields.
  if (std::isnan(util::ReadNumber(view))) std::abort();
  ax25::EncodeResult one = ax25::EncodeAddress(view);
  if (one.error ? !one.field.empty()
                : (one.field.empty() || (one.field.size() != 7 && At(one.field, 1) < 0x80))) {
    std::abort();
  }
  ax25::EncodeResult path = ax25::EncodePath(view);
  if (path.error && !path.field.empty()) std::abort();
  return 0;
}
