// Compiled for size: this code runs at start-up or now and then, off the path a heard frame takes.
#include "config/parameter_table.h"

#include <iterator>

namespace skyrelay::config {

namespace {

constexpr std::string_view kNames[] = {
    "MYCALL",   "MYALIAS",  "MYALIAS1", "MYALIAS2", "MYALIAS3", "MYALIAS4", "MYALIAS5",
    "MYALIAS6", "UINORTH",  "UISOUTH",  "UIEAST",   "UIWEST",   "UINORTHW", "UISOUTHW",
    "UIEASTW",  "UIWESTW",  "BAUDA",    "COMPORTA", "PORTA",    "BT",       "BP",
    "UIFLOOD",  "UITRACE",  "GPSCOMPRESS", "BAUDB", "COMPORTB", "PORTB"};
static_assert(std::size(kNames) == kPortB + 1, "slots 0 to PORTB are named in order");

}  // namespace

std::string_view SlotName(int slot) {
  if (slot >= 0 && slot < static_cast<int>(std::size(kNames))) return kNames[slot];
  if (slot == kHold) return "HOLD";
  if (slot == kInterval) return "B";
  return {};
}

void InitParameterTable(ParameterTable& table) {
  for (int slot = 0; slot < kParameterSlots; ++slot) {
    // Constructed, not assigned from the view: a false -Wrestrict of GCC 12 at -O3 on "B".
    table.slots[slot] = ParameterSlot{Bytes(SlotName(slot)), Bytes()};
  }
  table.slots[kMyCall].value = kDefaultMyCall;
}

void AssignParameter(ParameterTable& table, const Bytes& key, const Bytes& value) {
  // Every slot with this name, not just the first: the empty key meets all nameless slots,
  // which already hold the empty value, so such a line changes nothing.
  for (auto& slot : table.slots) {
    if (slot.name == key) slot.value = value;
  }
}

}  // namespace skyrelay::config
