// Placeholder until the engine lands.
#include "repeater/rules.h"
#include "control/station.h"
namespace skyrelay::repeater {
bool ApplyAliasRule(control::Station&, std::string_view) { return false; }
bool ApplyFloodTraceRule(control::Station&, std::string_view) { return false; }
bool ApplyDirectionalRule(control::Station&, std::string_view, int) { return false; }
}  // namespace skyrelay::repeater
