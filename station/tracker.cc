// Placeholder until the tracker check lands.
#include "station/tracker.h"
#include "control/station.h"
#include "station/duplicates.h"
namespace skyrelay::station {
void CheckTrackerPacket(control::Station& st) { SendUnlessDuplicate(st); }
}  // namespace skyrelay::station
