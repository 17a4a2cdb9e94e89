// Compiled for size: this code runs at start-up or now and then, off the path a heard frame takes.
#include "config/station_config.h"

#include <cfloat>
#include <cmath>

#include "ax25/address.h"
#include "ax25/frame_layout.h"
#include "util/number.h"
#include "config/parameter_table.h"
#include "util/escape.h"
#include "util/console_text.h"
#include "util/failure_text.h"

namespace skyrelay::config {
namespace {

using ax25::EncodeAddress;
using ax25::EncodePath;
using ax25::EncodeResult;
using ax25::kEndBit;
using ax25::kFend;

// "     KEY value", the way each configured address is shown before it is encoded.
Bytes SlotLine(const ParameterTable& table, int slot) {
  return text::kListingIndent + table.name(slot) + " " + table.value(slot);
}

// Listed when set and still text (a first byte of 0x80 or above is taken as encoded).
bool Listable(const Bytes& value) { return !value.empty() && At(value, 1) < 0x80; }

// Replaces the slot by its encoding; the reason when it cannot be encoded.
std::optional<std::string> EncodeSlot(ParameterTable& table, int slot, bool path) {
  Bytes& value = table.value(slot);
  EncodeResult result = path ? EncodePath(value) : EncodeAddress(value);
  if (result.error) {
    return text::kCannotEncode + table.name(slot) + " value " + util::Excerpt(value) + ": " +
           *result.error;
  }
  value = result.field;
  // The holder of a path marks where the address sequence ends. An encoded path is never
  // empty (an empty text is one BlankAddress); the test only guards the write.
  if (path && !value.empty()) value.back() = static_cast<char>(value.back() | kEndBit);
  return std::nullopt;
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

Encoding EncodeParameters(ParameterTable& table) {
  Encoding out;
  auto encode = [&](int slot, bool path, bool listAlways) {
    if (listAlways || Listable(table.value(slot))) out.lines.push_back(SlotLine(table, slot));
    out.error = EncodeSlot(table, slot, path);
    return !out.error;
  };
  out.lines.push_back(text::kSettingCallsign);
  for (int slot : kAddressSlots) {
    if (!encode(slot, false, false)) return out;
  }
  out.lines.push_back("");
  out.lines.push_back(text::kSettingPath);
  // The beacon path is shown even when empty: the operator sees that none is set.
  for (int slot : kPathSlots) {
    if (!encode(slot, true, slot == kBeaconPath)) return out;
  }
  out.lines.push_back("");
  return out;
}

StationConfig BuildStationConfig(ParameterTable& table) {
  StationConfig config;
  for (int i = 0; i < 8; ++i) {
    config.rules.names[i] = table.value(kMyCall + i);
    config.rules.directions[i] = table.value(kUiNorth + i);
  }
  config.rules.floodAlias = table.value(kUiFlood);
  config.rules.traceAlias = table.value(kUiTrace);

  config.uiHeader = ax25::OwnFrameHead(table.value(kMyCall), table.value(kBeaconPath));
  config.startupFrame = config.uiHeader + Bytes(kStartupText) + kCr + kFend;
  config.identification.beaconFrame = config.uiHeader + table.value(kBeaconText) + kFend;
  config.identification.interval = ToSingle(util::ReadNumber(table.value(kInterval)));
  config.identification.reportMask = table.value(kPortA);
  table.value(kBeaconPath) = config.identification.beaconFrame;

  config.hold = util::ReadNumber(table.value(kHold));
  config.trackerMethod = table.value(kGpsCompress);
  // SKYRELAY.INI names two links, A and B, each by three keys; they open in this order.
  config.links = {
      {table.value(kComPortA), table.name(kBaudA), table.value(kBaudA), table.value(kPortA),
       table.value(kPortA), kLinkLetters[kLinkA]},
      {table.value(kComPortB), table.name(kBaudB), table.value(kBaudB), table.value(kPortB),
       table.value(kPortB), kLinkLetters[kLinkB]},
  };
  return config;
}

}  // namespace skyrelay::config
