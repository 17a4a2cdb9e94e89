// The report as one self-contained HTML page (inline CSS and SVG, no script, no external
// asset; readable on a phone and printable) and as JSON for other tools. Every text from
// the radio or the log is escaped for the page (text.h): none reaches it raw.
#pragma once

#include <string>

#include "tools/report/report.h"

namespace skyrelay::report {

// "2026-12-24 07:25:21" for a dated log, "day 1 07:25:21" for a plain one.
std::string FormatTime(Seconds t, bool dated);

// The unit rates and the traffic chart count in, by the period's length: per minute up to
// two hours, per hour up to three days, per day beyond.
struct RateUnit {
  Seconds seconds = 3600;
  const char* name = "hour";
};
RateUnit RateUnitOf(const Report& report);

// `refreshSeconds` above 0 makes the page reload itself that often (a page --follow rewrites).
std::string RenderHtml(const Report& report, double refreshSeconds = 0);
std::string RenderJson(const Report& report);

}  // namespace skyrelay::report
