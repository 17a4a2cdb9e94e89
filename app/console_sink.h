// The console as a sink of the run's events: the lines a heard frame, a frame of the
// station's own, an ended episode of dropped frames and a link lost or back put in the log. The other rows the
// console shows (the start-up listing, the clock, the command row, the stop's words) are the
// Station's own screen work.
#pragma once

#include "app/event_sink.h"
#include "app/screen.h"

namespace skyrelay::app {

class ConsoleSink : public EventSink {
 public:
  explicit ConsoleSink(Screen& screen) : screen_(screen) {}

  void FrameHeard(const FrameHeardEvent& event) override;
  void HoldEnded(const FrameHeardEvent& event) override;
  void OwnFrameSent(const OwnFrameEvent& event) override;
  // A packet gated to RF: a blank line, " IS:" and the packet, then its OUT lines.
  void InternetPacket(const InternetPacketEvent& event) override;
  void FramesDropped(const FramesDroppedEvent& event) override;
  void LinkChanged(const LinkEvent& event) override;
  void InternetChanged(const InternetEvent& event) override;

 private:
  void ShowLines(const std::vector<Bytes>& lines, size_t count);

  Screen& screen_;
};

}  // namespace skyrelay::app
