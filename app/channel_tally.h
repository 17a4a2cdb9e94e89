// What each RF link has seen since start-up, counted from the run's events as its telemetry
// reports them: frames heard, repeated, held back (the duplicate filter, a channel
// protection), gated to APRS-IS and the station's own sent. A sink: it only counts.
#pragma once

#include <vector>

#include "app/event_sink.h"
#include "beacon/telemetry.h"

namespace skyrelay::app {

class ChannelTally : public EventSink {
 public:
  explicit ChannelTally(size_t links) : figures_(links) {}

  void FrameHeard(const FrameHeardEvent& event) override;
  void HoldEnded(const FrameHeardEvent& event) override;
  void OwnFrameSent(const OwnFrameEvent& event) override;

  // The figures of the link at place `index`; all zero for a place the run has no link at.
  beacon::ChannelFigures Of(int index) const;

 private:
  // A repeat decided: repeated, or held back by the filter or a protection.
  void Decided(const FrameHeardEvent& event);
  beacon::ChannelFigures* At(int index);

  std::vector<beacon::ChannelFigures> figures_;
};

}  // namespace skyrelay::app
