// Placeholder until the engine lands.
#include "repeater/intake.h"
#include "control/station.h"
namespace skyrelay::repeater {
void IntakeFrame(control::Station&, std::string_view) {}
void WalkPath(control::Station&, std::string_view) {}
Bytes SpliceFrame(std::string_view, int, std::string_view, int) { return {}; }
Bytes OwnEntry(const control::Station&, int) { return {}; }
}  // namespace skyrelay::repeater
