// The scenarios' door into a Station's state, for set-ups that would otherwise take hours of
// traffic (counters at a chosen value) or write to the console directly; and the iGate
// settings they run with.
#pragma once

#include "app/station.h"

namespace skyrelay::app {

struct StationAccess {
  static std::array<float, ax25::kSubPorts>& counters(Station& st) { return st.counters_; }
  static Screen& screen(Station& st) { return st.screen_; }
  // The end of a pass for the sinks, as the main loop makes it.
  static void EndSinkPass(Station& st) { st.EndSinkPass(); }
  static AprsIsPort* internet(Station& st) { return st.internetPort_.get(); }
  // The iGate's settings, once start-up has read the file, with a fresh heard table and the
  // run's stage lists made again for them.
  static void SetIgate(Station& st, const config::IgateSettings& igate) {
    st.config_.igate = igate;
    st.igateHeard_ = igate::HeardTable(igate.tx);
    st.stages_ = ActiveStagesOf(st.config_);
  }
};

}  // namespace skyrelay::app

namespace skyrelay::testing {

// The iGate settings the scenarios, the companions' tests and the bench run with: N0CALL-10
// on a server on localhost, transmitting on the first link through WIDE1-1, or with
// `transmits` false gating nothing to RF.
inline config::IgateSettings TestIgate(bool transmits = true) {
  config::IgateSettings s;
  s.enabled = true;
  s.host = "localhost";
  s.call = "N0CALL-10";
  s.passcode = 12345;
  if (transmits) s.txVia = "WIDE1-1";
  s.txPort = 0;
  return s;
}

}  // namespace skyrelay::testing
