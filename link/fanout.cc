// Placeholder until the links land.
#include "link/fanout.h"
#include "control/station.h"
namespace skyrelay::link {
void FanOutFrame(control::Station&) {}
}  // namespace skyrelay::link
