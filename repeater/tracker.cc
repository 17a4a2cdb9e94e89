#include "repeater/tracker.h"

#include "ax25/address.h"
#include "ax25/frame_layout.h"
#include "ax25/monitor.h"
#include "util/console_text.h"

namespace skyrelay::repeater {

namespace {

// Only the first two path entries (17 and 24) are close enough to the sender to count.
constexpr int kLastEligibleEntry = 24;

// The destination starts with "GPS", each character shifted left one bit.
bool IsTrackerDestination(std::string_view frame) {
  return Has(frame, 5) && At(frame, 3) == 0x8E && At(frame, 4) == 0xA0 && At(frame, 5) == 0xA6;
}

// The console line that names the configured compression method, or nothing.
const char* MethodLine(std::string_view method) {
  if (method == "CONV") return "COMPRESSING BY CONVERSION- not implemented";
  if (method == "YYY") return "COMPRESSING BY /YYYXXX_$- not implemented";
  if (method == "CST") return "COMPRESSING BY CST - not implemented";
  return nullptr;
}

}  // namespace

TrackerCheck CheckTracker(Bytes frame, int entry, bool firstHop, std::string_view method) {
  if (!IsTrackerDestination(frame)) return TrackerCheck{{}, std::move(frame)};
  TrackerCheck check{{}, {}};
  check.lines.push_back(text::kTrackerType);
  if (entry > kLastEligibleEntry || !firstHop) {
    check.lines.push_back(text::kNotCompressible);
  } else {
    check.lines.push_back(text::kEligible);
    // The method line shows the field without its last byte (a position report's CR). The
    // frame is never touched: a $GPRMC sentence must keep its "*hh" checksum to the last
    // digit, and nothing here compresses.
    if (const char* line = MethodLine(method)) {
      int pair = ax25::FindUiPair(frame);
      check.lines.push_back(line);
      check.lines.push_back(pair > 0 ? ax25::InformationWithoutLastByte(frame, pair) : Bytes());
    }
  }
  check.frame = std::move(frame);
  return check;
}

}  // namespace skyrelay::repeater
