#include "repeater/tracker.h"

#include "ax25/address.h"
#include "ax25/frame_layout.h"
#include "ax25/monitor.h"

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
  check.lines.push_back("TRACKER TYPE PACKET");
  if (entry > kLastEligibleEntry || !firstHop) {
    check.lines.push_back("         NOT A COMPRESSIBLE PACKET");
    check.frame = std::move(frame);
    return check;
  }
  check.lines.push_back("         ELLIGIBLE FOR COMPRESSION");
  // The frame is rebuilt around the information field with a CR in place of its last byte.
  // An empty information field (03 F0 right before the closing FEND) has no last byte to
  // replace: it is reported with an empty field and sent as it stands.
  int pair = ax25::FindUiPair(frame);
  int length = static_cast<int>(frame.size());
  bool hasField = pair > 0 && length - 1 >= pair + 2;
  Bytes field = hasField ? ax25::InformationWithoutLastByte(frame, pair) : Bytes();
  if (const char* line = MethodLine(method)) {
    check.lines.push_back(line);
    check.lines.push_back(field);
  }
  check.frame = hasField ? Slice(frame, 1, pair + 1) + field + kCr + ax25::kFend : std::move(frame);
  return check;
}

}  // namespace skyrelay::repeater
