// The station's identity: lists and encodes its calls, aliases and paths in the parameter
// table and builds the frames it originates (UiHeader, StartupFrame, BeaconFrame) and the
// identification interval.
#pragma once

#include <string_view>

#include "util/bytes.h"

namespace skyrelay::app {
struct Station;
}

namespace skyrelay::config {

// The text of the startup frame before its CR: the fixed words and the software's contact.
inline constexpr std::string_view kStartupText =
    "SKYRELAY Beta Startup.  SKYRELAY software by the SkyRelay project";

// Runs once at start-up, after the file is read and before the ports open. Lists the
// addresses ("SETTING CALLSIGN", "SETTING PATH", "     KEY value"), encodes slots 0-15, 20-22
// in place (paths with the end-of-address bit on their last byte), sets st.uiHeader,
// st.startupFrame, slot 20 to the BeaconFrame and st.beaconInterval from slot 63.
// An address that cannot be encoded ends the station (st.Fail) with
// "Cannot encode KEY value VALUE: reason"; nothing after it runs.
void BuildStationFrames(app::Station& st);

}  // namespace skyrelay::config
