#include "link/fanout.h"

#include "ax25/address.h"
#include "ax25/monitor.h"
#include "config/parameter_table.h"
#include "app/station.h"
#include "link/link_port.h"

namespace skyrelay::link {

namespace {


// Adds a copy's length to a sub-port's counter. The counters only ever hold whole numbers
// and lengths are small, so the sum in double rounds to single exactly as it would with a
// 64-bit significand.
void Count(float& counter, size_t length) {
  counter = static_cast<float>(static_cast<double>(counter) + static_cast<double>(length));
}

void SendKissCopies(app::Station& st, int index, int maskSlot) {
  const Bytes& mask = st.parameters.value(maskSlot);
  const Bytes prefix = Bytes("OUT") + st.ports[index].letter + ":";
  for (int p = 0; p < app::kSubPorts && !st.Ended(); ++p) {
    // Only a byte above "1" sends ("2" to "9", letters, ...); "0", "1" (a sub-port that is
    // reported in the identification but never transmitted on), blanks and an absent
    // character do not.
    if (!Has(mask, p + 1) || At(mask, p + 1) <= '1') continue;
    // Each copy is the frame as handed in with only its FEND and command byte replaced, so
    // the copies never build on one another.
    if (st.workFrame.size() >= 1) st.workFrame[0] = ax25::kFend;
    if (st.workFrame.size() >= 2) st.workFrame[1] = static_cast<char>(p * 16);
    WritePortLine(st, index, st.workFrame);
    if (st.Ended()) return;
    st.screen.WriteLine(prefix + ax25::FormatMonitorText(st.workFrame));
    Count(st.portCounters[p], st.workFrame.size());
  }
}

void SendText(app::Station& st, int index) {
  // The text names the sub-port of the last KISS copy written, or the one handed in.
  Bytes text = ax25::FormatMonitorText(st.workFrame);
  st.screen.WriteLine(Bytes("SER") + st.ports[index].letter + ":" + text);
  text.push_back('\x0A');
  WritePortLine(st, index, text);
}

}  // namespace

void FanOutFrame(app::Station& st) {
  if (st.ports[kPortA].mode == LinkMode::kKiss) SendKissCopies(st, kPortA, config::kPortA);
  if (st.Ended()) return;
  if (st.ports[kPortB].mode == LinkMode::kKiss) SendKissCopies(st, kPortB, config::kPortB);
  if (st.Ended()) return;
  if (st.ports[kPortA].mode == LinkMode::kTnc) SendText(st, kPortA);
  if (st.Ended()) return;
  if (st.ports[kPortB].mode == LinkMode::kTnc) SendText(st, kPortB);
}

}  // namespace skyrelay::link
