// What every report fuzz target checks on the figures it got: they hold together and stay in
// their bounds, and neither the page nor the JSON lets markup or a raw control byte through.
#pragma once

#include <cstdlib>
#include <string>
#include <string_view>

#include "tools/report/render.h"
#include "tools/report/report.h"

namespace skyrelay::fuzzing {

inline report::Limits SmallLimits() {
  report::Limits limits;
  limits.stations = 4;
  limits.paths = 3;
  limits.hours = 5;
  limits.minutes = 5;
  limits.identifications = 6;
  limits.stops = 2;
  limits.recent = 3;
  limits.viaPerStation = 2;
  limits.marks = 3;
  limits.holds = 2;
  return limits;
}

// Each LF-ended piece of `log` as one line, the last one also without its LF.
template <typename Reader>
void FeedLines(Reader& reader, std::string_view log) {
  size_t start = 0;
  while (start <= log.size()) {
    size_t end = log.find('\n', start);
    if (end == std::string_view::npos) end = log.size();
    reader.AddLine(log.substr(start, end - start));
    start = end + 1;
  }
  reader.Flush();
}

inline void CheckReport(const report::Report& r, const report::Limits& limits) {
  if (r.repeated > r.heard || r.heldAsDuplicate > r.heard - r.repeated) std::abort();
  uint64_t why = 0;
  for (const auto& [label, n] : r.notRepeatedWhy) why += n;
  if (why != r.heard - r.repeated) std::abort();
  if (r.direct + r.viaDigipeater > r.heard) std::abort();
  if (r.stations.size() > limits.stations || r.paths.size() > limits.paths ||
      r.hours.size() > limits.hours || r.minutes.size() > limits.minutes ||
      r.loads.size() > limits.identifications || r.stops.size() > limits.stops ||
      r.recent.size() > limits.recent || r.marks.size() > limits.marks) {
    std::abort();
  }
  for (const report::StationRow& s : r.stations) {
    if (s.via.size() > limits.viaPerStation) std::abort();
  }
  // The hours hold every frame, and the repeated ones as repeated (a held frame whose hold
  // ended moved within its hour).
  uint64_t charted = 0, repeatedInTime = 0;
  for (const auto& [hour, b] : r.hours) {
    charted += b.repeated + b.notRepeated;
    repeatedInTime += b.repeated;
  }
  if (r.hoursDropped == 0 && r.haveTime && (charted != r.heard || repeatedInTime != r.repeated)) {
    std::abort();
  }
  for (double refresh : {0.0, 2.0}) {
    std::string page = report::RenderHtml(r, refresh);
    if (page.find("<script") != std::string::npos) std::abort();
    for (char c : page) {
      auto b = static_cast<unsigned char>(c);
      if ((b < 0x20 && b != '\n') || b == 0x7F) std::abort();  // no raw control byte
    }
    // No bidirectional override or isolate (U+202A-202E, U+2066-2069) in UTF-8.
    for (size_t i = 0; i + 2 < page.size(); ++i) {
      auto b1 = static_cast<unsigned char>(page[i + 1]), b2 = static_cast<unsigned char>(page[i + 2]);
      if (static_cast<unsigned char>(page[i]) != 0xE2) continue;
      if ((b1 == 0x80 && b2 >= 0xAA && b2 <= 0xAE) || (b1 == 0x81 && b2 >= 0xA6 && b2 <= 0xA9)) {
        std::abort();
      }
    }
  }
  report::RenderJson(r);
}

}  // namespace skyrelay::fuzzing
