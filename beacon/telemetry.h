// The station's channel figures as APRS telemetry: the "T#" report of one RF link (frames
// heard, repeated, held back, gated to APRS-IS, and the station's own) and the PARM, UNIT,
// EQNS and BITS messages that name and scale its channels, sent as messages to the call the
// report comes from. Pure: figures in, information fields out.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "util/bytes.h"

namespace skyrelay::beacon {

// What one RF link saw during one report's period.
struct ChannelFigures {
  uint64_t heard = 0;     // frames taken in
  uint64_t repeated = 0;  // frames repeated
  uint64_t heldBack = 0;  // frames a check held back (duplicates, protections)
  uint64_t gated = 0;     // frames gated to APRS-IS
  uint64_t own = 0;       // the station's own frames sent (identification, beacons)
};

// Every channel is reported as frames per ten minutes, the period a report normally covers.
constexpr int kTelemetryPeriodSeconds = 600;
// Sequence numbers run 000 to 999 and start again at 000.
constexpr int kSequenceCount = 1000;
// A channel value is a whole number 0 to 255, written in three digits, the form every
// reader takes; a busier channel is written as 255 and the report says it is clipped.
constexpr int kMaxValue = 255;

// The PARM, UNIT, EQNS and BITS messages go with the first report and again with every
// sixth (hourly at ten minutes): a map or a telemetry page that starts listening later still
// learns the channels' names within the hour, and the messages stay a small part of the
// traffic.
constexpr int kDescribeEveryReports = 6;

struct TelemetryReport {
  Bytes info;            // "T#005,012,010,000,003,001,00000000"
  bool clipped = false;  // a value above 255 was written as 255
};

// The report number `sequence` (taken modulo 1000) of `figures` counted over
// `periodSeconds` (each count scaled to ten minutes, rounded to the nearest; a period of 0
// or less counts as ten minutes), with the eight digital bits `bits` (1 first).
TelemetryReport TelemetryInfo(int sequence, const ChannelFigures& figures, int periodSeconds,
                              const std::array<bool, 8>& bits = {});

// The sequence number after `sequence`: 999 is followed by 0.
int NextSequence(int sequence);

// The messages that describe the reports of `call` (its telemetry comes from that call, so
// they are addressed to it: ":N0CALL-10:PARM.Heard,..."). Nothing for a call that is not 1
// to 9 letters, digits and "-". BITS carries `title` (at most 23 bytes, printable ASCII;
// nothing otherwise) after the bit senses.
std::optional<Bytes> ParmMessage(std::string_view call);
std::optional<Bytes> UnitMessage(std::string_view call);
std::optional<Bytes> EqnsMessage(std::string_view call);
std::optional<Bytes> BitsMessage(std::string_view call, std::string_view title);

}  // namespace skyrelay::beacon
