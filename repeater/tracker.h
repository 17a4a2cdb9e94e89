// The tracker check on the way from the repeat rules to the duplicate check: destinations
// beginning GPS are reported, and eligible ones are rebuilt around their information field.
#pragma once

namespace skyrelay::app {
struct Station;
}

namespace skyrelay::repeater {

// Reads WorkFrame and HopContext, writes its console lines, may rewrite WorkFrame, and always
// ends by calling SendUnlessDuplicate once.
void CheckTrackerPacket(app::Station& st);

}  // namespace skyrelay::repeater
