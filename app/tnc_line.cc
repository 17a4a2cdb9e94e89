// How the station handles a byte from a TNC-mode link: every byte goes back (the echo of a
// drain in one write), and a line ended by CR is answered with LF CR and sent as the
// station's own UI frame.
#include "app/station.h"
#include "ax25/address.h"
#include "link/receive.h"

namespace skyrelay::app {

void Station::HearTncByte(int index, unsigned char b) {
  if (auto failure = ports_[static_cast<size_t>(index)].Echo(b)) return Fail(std::move(*failure));
  std::optional<Bytes> line = link::TakeTncByte(ports_[static_cast<size_t>(index)], b);
  if (b != kCr) return;
  WritePortLine(index, "\x0A");  // after the held echo, in the same write
  if (Ended() || !line) return;
  // The station's own UI frame: its header, the whole line with its CR, FEND. Lines skip the
  // duplicate filter: the operator means every line typed.
  SendOwnFrame(OwnFrameEvent::Origin::kTncLine, config_.uiHeader + *line + ax25::kFend,
               /*filtered=*/false, index);
}

}  // namespace skyrelay::app
