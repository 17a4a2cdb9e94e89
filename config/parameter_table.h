// The station's configuration: 64 slots of a fixed upper-case name and a byte-string value,
// addressed by slot number. Written only at start-up (defaults, the file, then encoding).
#pragma once

#include <array>

#include "util/bytes.h"

namespace skyrelay::config {

// Slot numbers of the settings.
enum Slot : int {
  kMyCall = 0,
  kMyAlias = 1,  // 1 to 7: MYALIAS, MYALIAS1 .. MYALIAS6
  kUiNorth = 8,  // 8 to 15: the directional paths
  kBaudA = 16,
  kComPortA = 17,
  kPortA = 18,
  kBeaconText = 19,
  kBeaconPath = 20,
  kUiFlood = 21,
  kUiTrace = 22,
  kGpsCompress = 23,
  kBaudB = 24,
  kComPortB = 25,
  kPortB = 26,
  kHold = 62,
  kInterval = 63,
};

constexpr int kParameterSlots = 64;

struct ParameterSlot {
  Bytes name;
  Bytes value;
};

struct ParameterTable {
  std::array<ParameterSlot, kParameterSlots> slots;

  Bytes& value(int slot) { return slots[slot].value; }
  const Bytes& value(int slot) const { return slots[slot].value; }
  const Bytes& name(int slot) const { return slots[slot].name; }
};

// Gives slots 0-26, 62 and 63 their names, MYCALL its default "noclue-10", all else empty.
void InitParameterTable(ParameterTable& table);

// Every slot whose name equals `key` (same length, same bytes) takes `value`.
void AssignParameter(ParameterTable& table, const Bytes& key, const Bytes& value);

}  // namespace skyrelay::config
