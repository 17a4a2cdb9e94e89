// The station's identity: lists and encodes its calls, aliases and paths in the parameter
// table and builds the frames it originates (UiHeader, StartupFrame, BeaconFrame) and the
// identification interval.
#pragma once

#include "ax25/bytes.h"

namespace skyrelay::control {
struct Station;
}

namespace skyrelay::ax25 {

// Runs once at start-up, after the file is read and before the ports open. An address that
// cannot be encoded ends the station with a message naming the key and the value.
void BuildStationFrames(control::Station& st);

}  // namespace skyrelay::ax25
