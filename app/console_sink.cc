#include "app/console_sink.h"

#include "app/aprs_is_port.h"

#include "link/link_port.h"
#include "link/transmit_queue.h"

namespace skyrelay::app {

void ConsoleSink::ShowLines(const std::vector<Bytes>& lines, size_t count) {
  for (size_t i = 0; i < count && i < lines.size(); ++i) screen_.WriteLine(lines[i]);
}

void ConsoleSink::FrameHeard(const FrameHeardEvent& event) {
  ShowLines(event.decision.lines, event.linesShown);
}

void ConsoleSink::HoldEnded(const FrameHeardEvent& event) {
  ShowLines(event.decision.lines, event.linesShown);
}

void ConsoleSink::OwnFrameSent(const OwnFrameEvent& event) {
  if (event.origin == OwnFrameEvent::Origin::kIdentification) {
    // The identification line, then the clock again at the start of the next row, whether or
    // not the frame itself goes out.
    screen_.WriteLine(event.identificationLine);
    screen_.WriteText(event.clockText + " ");
  }
  ShowLines(event.fanOut.lines, event.linesShown);
}

void ConsoleSink::InternetPacket(const InternetPacketEvent& event) {
  if (event.decision.sent()) ShowLines(event.decision.lines, event.linesShown);
}

void ConsoleSink::LinkChanged(const LinkEvent& event) {
  screen_.WriteLine(event.up ? link::LinkBackLine(event.letter, event.detail)
                             : link::LinkLostLine(event.letter, event.detail));
}

void ConsoleSink::InternetChanged(const InternetEvent& event) {
  screen_.WriteLine(InternetEventLine(event));
}

void ConsoleSink::FramesDropped(const FramesDroppedEvent& event) {
  screen_.WriteLine(link::DroppedFramesLine(event.letter, event.count));
}

}  // namespace skyrelay::app
