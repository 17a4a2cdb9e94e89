#include "repeater/tracker.h"

#include "ax25/address.h"
#include "ax25/monitor.h"
#include "config/parameter_table.h"
#include "app/station.h"
#include "repeater/duplicates.h"

namespace skyrelay::repeater {

namespace {

// Only the first two path entries (17 and 24) are close enough to the sender to count.
constexpr int kLastEligibleEntry = 24;

// The destination starts with "GPS", each character shifted left one bit.
bool IsTrackerDestination(std::string_view frame) {
  return Has(frame, 5) && At(frame, 3) == 0x8E && At(frame, 4) == 0xA0 && At(frame, 5) == 0xA6;
}

// The console line that names the configured compression method, or nothing.
const char* MethodLine(const Bytes& method) {
  if (method == "CONV") return "COMPRESSING BY CONVERSION- not implemented";
  if (method == "YYY") return "COMPRESSING BY /YYYXXX_$- not implemented";
  if (method == "CST") return "COMPRESSING BY CST - not implemented";
  return nullptr;
}

}  // namespace

void CheckTrackerPacket(app::Station& st) {
  if (IsTrackerDestination(st.workFrame)) {
    st.screen.WriteLine("TRACKER TYPE PACKET");
    bool eligible = st.hop.entryPosition <= kLastEligibleEntry && st.hop.firstHop == 1;
    if (!eligible) {
      st.screen.WriteLine("         NOT A COMPRESSIBLE PACKET");
    } else {
      st.screen.WriteLine("         ELLIGIBLE FOR COMPRESSION");
      // The information field without its last byte; the frame is rebuilt around it with
      // a CR in place of that byte. An empty information field (03 F0 right before the
      // closing FEND) has no last byte to replace: it is reported with an empty field and
      // sent as it stands, so nothing is added to the frame.
      const Bytes& frame = st.workFrame;
      int pair = ax25::FindUiPair(frame);
      int length = static_cast<int>(frame.size());
      bool hasField = pair > 0 && length - 1 >= pair + 2;
      Bytes trackerField = hasField ? Slice(frame, pair + 2, length - 2) : Bytes();
      if (const char* line = MethodLine(st.parameters.value(config::kGpsCompress))) {
        st.screen.WriteLine(line);
        st.screen.WriteLine(trackerField);
      }
      if (hasField) {
        st.workFrame = Slice(frame, 1, pair + 1) + trackerField + "\r" + ax25::kFend;
      }
    }
  }
  SendUnlessDuplicate(st);
}

}  // namespace skyrelay::repeater
