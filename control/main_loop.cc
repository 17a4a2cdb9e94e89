#include "control/main_loop.h"

#include "ax25/station_frames.h"
#include "control/config_file.h"
#include "control/console.h"
#include "control/station.h"
#include "link/link_port.h"
#include "link/receive.h"
#include "station/duplicates.h"
#include "station/identification.h"

namespace skyrelay::control {

namespace {

const Bytes kF10("\0D", 2);

// The stop by F10 and by an outside stop request: an empty line, the clock and the message.
void StopWithF10(Station& st) {
  st.screen.WriteLine("");
  st.screen.WriteLine(st.clockText + " EXITING SKYRELAY");
  StopStation(st);
}

// Between two steps: a due timer event and a stop request from outside.
bool BetweenSteps(Station& st) {
  ServiceTimer(st);
  if (!st.Ended() && st.platform.events.StopRequested()) StopWithF10(st);
  return !st.Ended();
}

}  // namespace

void ServiceTimer(Station& st) {
  if (st.timer.TakeDue(st.platform.clock.MonotonicNanos())) station::OnTimerTick(st);
}

void StartUp(Station& st) {
  st.screen.Clear();
  st.versionText = kVersionText;
  InitParameterTable(st.parameters);
  LoadConfiguration(st);
  if (st.Ended()) return;
  ax25::BuildStationFrames(st);
  if (st.Ended()) return;
  st.timer.Arm(st.platform.clock.MonotonicNanos());
  st.tickFlag = false;
  if (!BetweenSteps(st)) return;
  link::OpenLinkPort(st, link::kPortA);
  if (!BetweenSteps(st)) return;
  link::OpenLinkPort(st, link::kPortB);
  if (!BetweenSteps(st)) return;
  st.screen.WriteLine(st.clockText + " " + st.versionText + " initalized - Press <F10> to exit");
  if (!BetweenSteps(st)) return;
  st.workFrame = st.startupFrame;
  station::SendUnlessDuplicate(st);
}

bool RunPass(Station& st) {
  if (!BetweenSteps(st)) return false;
  Bytes key = PollKeyboard(st);
  if (st.Ended()) return false;
  if (key == kF10) {
    StopWithF10(st);
    return false;
  }
  if (!BetweenSteps(st)) return false;
  link::DrainPort(st, link::kPortA);
  if (!BetweenSteps(st)) return false;
  link::DrainPort(st, link::kPortB);
  if (!BetweenSteps(st)) return false;
  station::RunTickWork(st);
  return !key.empty();
}

void MainLoop(Station& st) {
  while (!st.Ended()) {
    bool busy = RunPass(st);
    st.screen.Present();
    if (st.Ended()) break;
    if (st.platform.notifier) st.platform.notifier->Alive();
    // Nothing waited this pass: sleep until a key, a byte, a signal or the next tick.
    if (!busy) st.platform.events.WaitUntil(st.timer.NextDue());
  }
  st.screen.Present();
}

void StartStation(Station& st) {
  StartUp(st);
  st.screen.Present();
  if (!st.Ended() && st.platform.notifier) st.platform.notifier->Ready();
  if (!st.Ended()) MainLoop(st);
}

void StopStation(Station& st) {
  link::ClosePorts(st);
  if (!st.outcome) st.outcome = Outcome{0, std::nullopt};
}

}  // namespace skyrelay::control
