#include "app/station.h"

#include "app/frame_flow.h"

namespace skyrelay::app {

Station::Station(platform::Platform& platform) : platform_(platform), screen_(platform.display) {}

void Station::Fail(platform::Failure failure) {
  if (!outcome_) outcome_ = Outcome{std::move(failure)};
}

void Station::Show(const std::vector<Bytes>& lines) {
  for (const Bytes& line : lines) screen_.WriteLine(line);
}

void Station::WritePortBytes(int index, std::string_view bytes) {
  if (Ended()) return;
  if (auto failure = ports_[index].WriteBytes(bytes)) Fail(std::move(*failure));
}

void Station::WritePortLine(int index, std::string_view bytes) {
  if (Ended()) return;
  if (auto failure = ports_[index].WriteLine(bytes)) Fail(std::move(*failure));
}

void Station::OpenPort(int index) {
  link::LinkPort& port = ports_[index];
  link::OpenedLink opened =
      link::OpenLinkPort(port, ports_[1 - index], config_.links[index], platform_.serial);
  if (opened.failure) return Fail(std::move(*opened.failure));
  if (opened.line.empty()) return;  // not configured: the port stays closed
  screen_.WriteLine(opened.line);
  // A link not up yet gets its set-up when it comes up.
  if (opened.down) return LinkLost(index, *opened.down);
  if (port.mode() == link::LinkMode::kKiss) {
    if (auto failure = link::SendKissSetup(port)) Fail(std::move(*failure));
  }
}

void Station::SendUnlessDuplicate(Bytes frame) {
  // A repeat is dropped without a word.
  if (duplicates_.Admit(frame)) Transmit(std::move(frame));
}

std::array<link::FanOutTarget, 2> Station::Targets() { return FanOutTargets(ports_, config_); }

void Station::Transmit(Bytes frame) {
  if (Ended()) return;  // nothing goes out once the run has ended
  link::FanOut out = link::FanOutFrame(Targets(), std::move(frame));
  Show(out.lines);
  link::AddCopies(out, counters_);
  if (out.failure) Fail(std::move(*out.failure));
}

void Station::ServiceTimer() {
  if (timer_.TakeDue(platform_.clock.MonotonicNanos())) OnTimerTick();
}

}  // namespace skyrelay::app
