// Placeholder until the links land.
#include "link/receive.h"
#include "control/station.h"
namespace skyrelay::link {
void DrainPort(control::Station&, int) {}
}  // namespace skyrelay::link
