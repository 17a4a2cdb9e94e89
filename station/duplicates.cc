// Placeholder until duplicate suppression lands.
#include "station/duplicates.h"
#include "control/station.h"
namespace skyrelay::station {
Bytes DuplicateKey(std::string_view) { return {}; }
void SendUnlessDuplicate(control::Station&) {}
void AgeDuplicateTable(control::Station&) {}
void RemoveDuplicateEntry(control::Station&, int) {}
}  // namespace skyrelay::station
