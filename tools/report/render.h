// The report as one self-contained HTML page (inline CSS and SVG, no script, no external
// asset; readable on a phone and printable) and as JSON for other tools.
#pragma once

#include <string>

#include "tools/report/report.h"

namespace skyrelay::report {

// "2026-12-24 07:25:21" for a dated log, "day 1 07:25:21" for a plain one.
std::string FormatTime(Seconds t, bool dated);

std::string RenderHtml(const Report& report);
std::string RenderJson(const Report& report);

}  // namespace skyrelay::report
