// The scenarios' door into a Station's state, for set-ups that would otherwise take hours of
// traffic (counters at a chosen value) or write to the console directly.
#pragma once

#include "app/station.h"

namespace skyrelay::app {

struct StationAccess {
  static std::array<float, ax25::kSubPorts>& counters(Station& st) { return st.counters_; }
  static Screen& screen(Station& st) { return st.screen_; }
  // The end of a main-loop pass for the sinks (the event log writes out there).
  static void EndSinkPass(Station& st) { st.EndSinkPass(); }
};

}  // namespace skyrelay::app
