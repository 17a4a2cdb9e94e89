// Compiled for size: a report goes out every ten minutes.
#include "beacon/telemetry.h"

#include <cstdio>
#include <optional>

#include "igate/server_line.h"
#include "util/whole.h"

namespace skyrelay::beacon {
namespace {

// ":CALL     :" and `body`, the addressee padded with blanks to nine characters.
std::optional<Bytes> MessageTo(std::string_view call, std::string_view body) {
  if (!igate::IsAprsIsAddress(call)) return std::nullopt;
  Bytes info = ":" + Bytes(call);
  info.resize(10, ' ');
  info += ":";
  info += body;
  return info;
}

}  // namespace

TelemetryReport TelemetryInfo(int sequence, const ChannelFigures& figures, int periodSeconds,
                              const std::array<bool, 8>& bits) {
  TelemetryReport report;
  const int number = ((sequence % kSequenceCount) + kSequenceCount) % kSequenceCount;
  const double scale =
      periodSeconds > 0 ? static_cast<double>(kTelemetryPeriodSeconds) / periodSeconds : 1.0;
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "T#%03d", number);
  report.info = buffer;
  for (uint64_t count :
       {figures.heard, figures.repeated, figures.heldBack, figures.gated, figures.own}) {
    // The values run 0 to 255, a byte's: what a byte cannot hold is clipped to its largest.
    static_assert(kMaxValue == 255);
    std::optional<uint8_t> value =
        util::WholeNumber<uint8_t>(util::Round(static_cast<double>(count) * scale));
    if (!value) {
      value = kMaxValue;
      report.clipped = true;
    }
    std::snprintf(buffer, sizeof buffer, ",%03d", static_cast<int>(*value));
    report.info += buffer;
  }
  report.info += ',';
  for (bool bit : bits) report.info += bit ? '1' : '0';
  return report;
}

int NextSequence(int sequence) {
  const int number = ((sequence % kSequenceCount) + kSequenceCount) % kSequenceCount;
  return (number + 1) % kSequenceCount;
}

// Channel names fit the lengths readers allow each place (7, 7, 6, 6 and 5 characters).
std::optional<Bytes> ParmMessage(std::string_view call) {
  return MessageTo(call, "PARM.Heard,Repeat,Held,Gated,Own");
}

std::optional<Bytes> UnitMessage(std::string_view call) {
  return MessageTo(call, "UNIT./10m,/10m,/10m,/10m,/10m");
}

// Each value as sent is the count itself: a = 0, b = 1, c = 0 for all five channels.
std::optional<Bytes> EqnsMessage(std::string_view call) {
  return MessageTo(call, "EQNS.0,1,0,0,1,0,0,1,0,0,1,0,0,1,0");
}

std::optional<Bytes> BitsMessage(std::string_view call, std::string_view title) {
  if (title.size() > 23) return std::nullopt;
  for (char c : title) {
    if (c < ' ' || c > '~') return std::nullopt;
  }
  return MessageTo(call, "BITS.11111111," + Bytes(title));
}

}  // namespace skyrelay::beacon
