// Placeholder until the codec lands.
#include "ax25/station_frames.h"
#include "control/station.h"
namespace skyrelay::ax25 {
void BuildStationFrames(control::Station&) {}
}  // namespace skyrelay::ax25
