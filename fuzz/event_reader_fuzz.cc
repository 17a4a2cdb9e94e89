// Arbitrary bytes as a station event log: the JSON reader stays inside each line and its
// nesting bound, every record it takes counts by the station's own words, and the page and
// the JSON made from it hold together and let nothing raw through (see report_checks.h).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/report_checks.h"

using namespace skyrelay;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view log(reinterpret_cast<const char*>(data), size);
  report::Limits limits = fuzzing::SmallLimits();
  report::Tally tally(limits);
  report::EventReader reader(tally);
  struct Feeder {
    report::EventReader& reader;
    void AddLine(std::string_view line) { reader.AddLine(line); }
    void Flush() {}
  } feeder{reader};
  fuzzing::FeedLines(feeder, log);
  fuzzing::CheckReport(tally.Snapshot(), limits);
  return 0;
}
