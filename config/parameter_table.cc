// Compiled for size: this code runs at start-up or now and then, off the path a heard frame takes.
#include "config/parameter_table.h"

namespace skyrelay::config {

void InitParameterTable(ParameterTable& table) {
  static constexpr const char* kNames[] = {
      "MYCALL",   "MYALIAS",  "MYALIAS1", "MYALIAS2", "MYALIAS3", "MYALIAS4", "MYALIAS5",
      "MYALIAS6", "UINORTH",  "UISOUTH",  "UIEAST",   "UIWEST",   "UINORTHW", "UISOUTHW",
      "UIEASTW",  "UIWESTW",  "BAUDA",    "COMPORTA", "PORTA",    "BT",       "BP",
      "UIFLOOD",  "UITRACE",  "GPSCOMPRESS", "BAUDB", "COMPORTB", "PORTB"};
  for (auto& slot : table.slots) slot = ParameterSlot{};
  int index = 0;
  for (const char* name : kNames) table.slots[index++].name = name;
  table.slots[kHold].name = "HOLD";
  table.slots[kInterval].name = Bytes(1, 'B');  // not = "B": a false -Wrestrict of GCC 12 at -O3
  table.slots[kMyCall].value = "noclue-10";
}

void AssignParameter(ParameterTable& table, const Bytes& key, const Bytes& value) {
  // Every slot with this name, not just the first: the empty key meets all nameless slots,
  // which already hold the empty value, so such a line changes nothing.
  for (auto& slot : table.slots) {
    if (slot.name == key) slot.value = value;
  }
}

}  // namespace skyrelay::config
