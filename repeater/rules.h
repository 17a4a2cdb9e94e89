// The three repeat rules. Each takes the received frame and the HopContext of its examined
// entry; a rule that claims leaves the outgoing frame in WorkFrame, one that declines changes
// neither WorkFrame nor entryPosition.
#pragma once

#include <string_view>

namespace skyrelay::app {
struct Station;
}

namespace skyrelay::repeater {

// Own call or one of the seven aliases: the entry becomes the own call, marked repeated.
bool ApplyAliasRule(app::Station& st, std::string_view frame);
// Flood (UIFLOOD) and trace (UITRACE) aliases with a hop count in the SSID; SSIDs 8-15 go to
// the directional rule.
bool ApplyFloodTraceRule(app::Station& st, std::string_view frame);
// Replaces the whole path by the configured directional path of `slot` (8 to 15).
bool ApplyDirectionalRule(app::Station& st, std::string_view frame, int slot);

}  // namespace skyrelay::repeater
