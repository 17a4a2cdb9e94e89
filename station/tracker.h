// The tracker check on the way from the repeat rules to the duplicate check: destinations
// beginning GPS are reported, and eligible ones are rebuilt around their information field.
#pragma once

namespace skyrelay::control {
struct Station;
}

namespace skyrelay::station {

// Reads WorkFrame and HopContext, writes its console lines, may rewrite WorkFrame, and always
// ends by calling SendUnlessDuplicate once.
void CheckTrackerPacket(control::Station& st);

}  // namespace skyrelay::station
