#include "repeater/tracker.h"

#include "ax25/address.h"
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

TrackerCheck CheckTracker(Bytes frame, const ax25::HeardFrame& heard, int entry, bool firstHop,
                          std::string_view method) {
  if (!IsTrackerDestination(heard.bytes)) return TrackerCheck{{}, std::move(frame)};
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
      const std::string_view information = heard.information();
      check.lines.push_back(line);
      check.lines.push_back(information.empty() ? Bytes()
                                                : Bytes(information.substr(0, information.size() - 1)));
    }
  }
  check.frame = std::move(frame);
  return check;
}

TrackerCheck CheckTracker(Bytes frame, int entry, bool firstHop, std::string_view method) {
  const Bytes copy = frame;
  return CheckTracker(std::move(frame), ax25::HeardFrame(copy), entry, firstHop, method);
}

}  // namespace skyrelay::repeater
