// Receive framing: KISS frames between FENDs handed to the digipeater engine, text lines from
// TNC-mode links echoed and sent out as the station's own UI frames.
#pragma once

namespace skyrelay::control {
struct Station;
}

namespace skyrelay::link {

// Takes every byte waiting on port `index` and frames it at once. Nothing for a closed port.
void DrainPort(control::Station& st, int index);

}  // namespace skyrelay::link
