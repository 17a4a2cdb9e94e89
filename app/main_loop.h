// The station's spine: start-up in its fixed order, the polling main loop, and the stop.
#pragma once

namespace skyrelay::app {

struct Station;

inline constexpr const char* kVersionText = "SKYRELAY(11)";

// The start-up steps 1 to 10: screen, parameters, file, station frames, timer, ports,
// banner, startup frame. Stops early when a step ends the run.
void StartUp(Station& st);
// StartUp, then MainLoop. Returns when the run has ended (st.outcome is set).
void StartStation(Station& st);
// Passes of keyboard, port A, port B and tick work until the run ends; sleeps in the
// platform's wait when a pass found nothing to do.
void MainLoop(Station& st);
// One pass of the main loop; true when it found something to do (a key, a byte, a tick).
bool RunPass(Station& st);
// Closes the open links and ends the run with exit status 0.
void StopStation(Station& st);

}  // namespace skyrelay::app
