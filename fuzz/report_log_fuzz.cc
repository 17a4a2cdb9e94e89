// Arbitrary bytes as a station log: the reader, the page and the JSON stay inside the bytes
// and defined, and the figures hold together (repeated never above heard, the chart holds
// every frame heard at a known time, the tables within their bounds).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "tools/report/render.h"
#include "tools/report/report.h"

using namespace skyrelay;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<char> bytes(data, data + size);
  std::string_view log(bytes.data(), bytes.size());
  report::Limits limits;
  limits.stations = 4;
  limits.paths = 3;
  limits.hours = 5;
  limits.identifications = 6;
  limits.stops = 2;
  size_t asked = 0;
  report::LogReader reader(
      [&](std::string_view frame) {
        if (frame.size() < 19) std::abort();
        ++asked;
        return frame.size() % 2 == 0;
      },
      limits);
  size_t start = 0;
  while (start <= log.size()) {
    size_t end = log.find('\n', start);
    if (end == std::string_view::npos) end = log.size();
    reader.AddLine(log.substr(start, end - start));
    start = end + 1;
  }
  reader.Flush();
  report::Report r = reader.Snapshot();
  if (r.repeated > r.heard || r.heldAsDuplicate > r.heard - r.repeated) std::abort();
  if (r.stations.size() > limits.stations || r.paths.size() > limits.paths ||
      r.hours.size() > limits.hours || r.loads.size() > limits.identifications ||
      r.stops.size() > limits.stops) {
    std::abort();
  }
  uint64_t charted = 0;
  for (const auto& [hour, b] : r.hours) charted += b.repeated + b.notRepeated;
  if (r.hoursDropped == 0 && r.haveTime && charted != r.heard) std::abort();
  std::string page = report::RenderHtml(r);
  if (page.find("<script") != std::string::npos) std::abort();
  report::RenderJson(r);
  return 0;
}
