#include "config/station_frames.h"

#include <cfloat>
#include <cmath>

#include "ax25/address.h"
#include "util/number.h"
#include "config/parameter_table.h"
#include "app/station.h"

namespace skyrelay::config {
namespace {

using ax25::EncodeAddress;
using ax25::EncodePath;
using ax25::EncodeResult;
using ax25::kAprsDestination;
using ax25::kEndBit;
using ax25::kFend;

constexpr int kAddressSlots[] = {config::kMyCall, 1, 2, 3, 4, 5, 6, 7, config::kUiFlood,
                                 config::kUiTrace};

// "     KEY value", the way each configured address is shown before it is encoded.
void ListSlot(app::Station& st, int slot) {
  st.screen.WriteLine("     " + st.parameters.name(slot) + " " + st.parameters.value(slot));
}

// Listed when set and still text (a first byte of 0x80 or above is taken as encoded).
bool Listable(const Bytes& value) { return !value.empty() && At(value, 1) < 0x80; }

// Replaces the slot by its encoding; false (and the station ended) when it cannot be encoded.
bool EncodeSlot(app::Station& st, int slot, bool path) {
  Bytes& value = st.parameters.value(slot);
  EncodeResult result = path ? EncodePath(value) : EncodeAddress(value);
  if (result.error) {
    st.Fail("Cannot encode " + st.parameters.name(slot) + " value " + value + ": " + *result.error);
    return false;
  }
  value = result.field;
  // The holder of a path marks where the address sequence ends. An encoded path is never
  // empty (an empty text is one BlankAddress); the test only guards the write.
  if (path && !value.empty()) value.back() = static_cast<char>(value.back() | kEndBit);
  return true;
}

// The interval rounded to the nearest single, without an out-of-range conversion. Past the
// largest single a value still rounds down to it until it reaches the halfway point to the
// next power of two, 2^128 - 2^103; from there on (the tie included, as it goes to the even
// significand) round-to-nearest gives infinity.
float ToSingle(double v) {
  if (std::isnan(v)) return 0;
  const double overflow = std::ldexp(1.0, 128) - std::ldexp(1.0, 103);
  if (v >= overflow) return HUGE_VALF;
  if (v <= -overflow) return -HUGE_VALF;
  if (v > FLT_MAX) return FLT_MAX;
  if (v < -FLT_MAX) return -FLT_MAX;
  return static_cast<float>(v);
}

}  // namespace

void BuildStationFrames(app::Station& st) {
  ParameterTable& table = st.parameters;

  st.screen.WriteLine("SETTING CALLSIGN");
  for (int slot : kAddressSlots) {
    if (Listable(table.value(slot))) ListSlot(st, slot);
    if (!EncodeSlot(st, slot, false)) return;
  }

  st.screen.WriteLine("");
  st.screen.WriteLine("SETTING PATH");
  for (int slot = config::kUiNorth; slot < config::kUiNorth + 8; ++slot) {
    if (Listable(table.value(slot))) ListSlot(st, slot);
    if (!EncodeSlot(st, slot, true)) return;
  }

  // The beacon path is shown even when empty: the operator sees that none is set.
  ListSlot(st, config::kBeaconPath);
  if (!EncodeSlot(st, config::kBeaconPath, true)) return;

  st.uiHeader = Bytes{kFend, '\x00'} + kAprsDestination + table.value(config::kMyCall) +
                table.value(config::kBeaconPath) + "\x03\xF0";
  st.startupFrame = st.uiHeader + Bytes(kStartupText) + "\r" + kFend;
  table.value(config::kBeaconPath) = st.uiHeader + table.value(config::kBeaconText) + kFend;
  st.beaconInterval = ToSingle(util::ReadNumber(table.value(config::kInterval)));

  st.screen.WriteLine("");
}

}  // namespace skyrelay::config
