// Placeholder until the codec lands.
#include "ax25/monitor.h"
namespace skyrelay::ax25 {
Bytes FormatMonitorText(std::string_view) { return {}; }
int FindUiPair(std::string_view frame) {
  for (size_t i = 0; i + 1 < frame.size(); ++i)
    if (frame[i] == '\x03' && frame[i + 1] == '\xF0') return static_cast<int>(i) + 1;
  return 0;
}
}  // namespace skyrelay::ax25
