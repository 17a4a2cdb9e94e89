// How the station handles a byte from a TNC-mode link: every byte goes straight back, and a
// line ended by CR is answered with LF CR and sent as the station's own UI frame.
#include "app/station.h"
#include "ax25/address.h"
#include "link/receive.h"

namespace skyrelay::app {

void Station::HearTncByte(int index, unsigned char b) {
  WritePortBytes(index, Bytes(1, static_cast<char>(b)));
  if (Ended()) return;
  std::optional<Bytes> line = link::TakeTncByte(ports_[index], b);
  if (b != kCr) return;
  WritePortLine(index, "\x0A");
  if (Ended() || !line) return;
  // The station's own UI frame: its header, the whole line with its CR, FEND. Lines skip the
  // duplicate filter: the operator means every line typed.
  Transmit(config_.uiHeader + *line + ax25::kFend);
}

}  // namespace skyrelay::app
