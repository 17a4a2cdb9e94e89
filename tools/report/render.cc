#include "tools/report/render.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "tools/report/text.h"
#include "util/civil_date.h"

namespace skyrelay::report {
namespace {

constexpr Seconds kDay = 86400;
// Longer periods than this are drawn per day instead of per hour.
constexpr Seconds kHourlyUpTo = 3 * kDay;

// Chart geometry in SVG units; the SVG scales to the page width.
constexpr double kWidth = 800, kHeight = 240, kLeft = 48, kRight = 12, kTop = 12, kBottom = 36;

std::string Num(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", v);
  std::string s = buf;
  if (s.size() > 2 && s.compare(s.size() - 2, 2, ".0") == 0) s.resize(s.size() - 2);
  return s;
}

std::string Count(uint64_t v) { return std::to_string(v); }

Seconds FloorDiv(Seconds a, Seconds b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

struct Bucket {
  Seconds start = 0;
  HourBucket counts;
};

// Hours, or days for a long period, oldest first.
std::vector<Bucket> Buckets(const Report& r, bool& perDay) {
  perDay = r.haveTime && r.last - r.first > kHourlyUpTo;
  std::vector<Bucket> out;
  for (const auto& [start, counts] : r.hours) {
    Seconds key = perDay ? FloorDiv(start, kDay) * kDay : start;
    if (out.empty() || out.back().start != key) out.push_back({key, {}});
    out.back().counts.repeated += counts.repeated;
    out.back().counts.notRepeated += counts.notRepeated;
  }
  return out;
}

constexpr const char* kStyle = R"CSS(
:root{--rep:#1f77b4;--not:#ff9f40;--ink:#222;--muted:#666;--line:#ddd}
*{box-sizing:border-box}
body{font:15px/1.45 system-ui,-apple-system,"Segoe UI",Roboto,sans-serif;color:var(--ink);margin:0 auto;max-width:960px;padding:12px}
h1{font-size:1.4em;margin:.2em 0}h2{font-size:1.15em;margin:1.2em 0 .4em;border-bottom:1px solid var(--line)}
dl.summary{display:grid;grid-template-columns:repeat(auto-fill,minmax(150px,1fr));gap:8px;margin:0}
dl.summary div{border:1px solid var(--line);border-radius:6px;padding:6px 8px}
dt{font-size:.8em;color:var(--muted)}dd{margin:0;font-size:1.3em;font-weight:600}
svg.chart{width:100%;height:auto;display:block}
svg .axis{stroke:#999;stroke-width:1}svg text{font-size:11px;fill:var(--muted)}
svg .repeated{fill:var(--rep)}svg .not-repeated{fill:var(--not)}
svg polyline{fill:none;stroke-width:2}
.legend span{display:inline-block;margin-right:1em}.swatch{display:inline-block;width:.9em;height:.9em;vertical-align:-.1em;margin-right:.3em;border-radius:2px}
.table-wrap{overflow-x:auto}
table{border-collapse:collapse;width:100%;font-size:.92em}
th,td{text-align:left;padding:3px 6px;border-bottom:1px solid var(--line);vertical-align:top}
td.n,th.n{text-align:right;font-variant-numeric:tabular-nums}
.note{color:var(--muted);font-size:.88em}
@media print{body{max-width:none;font-size:11pt}h2{break-after:avoid}svg,table{break-inside:avoid}}
)CSS";

constexpr const char* kLineColours[] = {"#1f77b4", "#d62728", "#2ca02c", "#9467bd", "#8c564b", "#e377c2",
                              "#7f7f7f", "#bcbd22", "#17becf", "#ff7f0e", "#393b79", "#637939",
                              "#8c6d31", "#843c39", "#7b4173", "#3182bd"};

void Figure(std::string& h, const char* key, const std::string& label, const std::string& value) {
  h += "<div><dt>" + HtmlEscape(label) + "</dt><dd data-figure=\"" + key + "\">" +
       HtmlEscape(value) + "</dd></div>";
}

void TrafficChart(std::string& h, const Report& r) {
  bool perDay = false;
  std::vector<Bucket> buckets = Buckets(r, perDay);
  h += std::string("<section id=\"traffic\"><h2>Traffic per ") + (perDay ? "day" : "hour") +
       "</h2>";
  if (buckets.empty()) {
    h += "<p class=\"note\">No frames heard at a known time.</p></section>";
    return;
  }
  uint64_t top = 1;
  for (const Bucket& b : buckets) top = std::max(top, b.counts.repeated + b.counts.notRepeated);
  double plotW = kWidth - kLeft - kRight, plotH = kHeight - kTop - kBottom;
  double slot = plotW / static_cast<double>(buckets.size());
  double barW = std::max(1.0, slot * 0.8);
  h += "<svg class=\"chart\" viewBox=\"0 0 " + Num(kWidth) + " " + Num(kHeight) +
       "\" role=\"img\" aria-label=\"frames repeated and not repeated per " +
       (perDay ? "day" : "hour") + "\">";
  double base = kTop + plotH;
  h += "<line class=\"axis\" x1=\"" + Num(kLeft) + "\" y1=\"" + Num(base) + "\" x2=\"" +
       Num(kWidth - kRight) + "\" y2=\"" + Num(base) + "\"/>";
  for (uint64_t tick : {uint64_t{0}, top / 2, top}) {
    double y = base - plotH * static_cast<double>(tick) / static_cast<double>(top);
    h += "<text x=\"" + Num(kLeft - 6) + "\" y=\"" + Num(y + 4) + "\" text-anchor=\"end\">" +
         Count(tick) + "</text>";
  }
  size_t labelEvery = std::max<size_t>(1, buckets.size() / 8);
  for (size_t i = 0; i < buckets.size(); ++i) {
    const Bucket& b = buckets[i];
    double x = kLeft + slot * static_cast<double>(i) + (slot - barW) / 2;
    double hr = plotH * static_cast<double>(b.counts.repeated) / static_cast<double>(top);
    double hn = plotH * static_cast<double>(b.counts.notRepeated) / static_cast<double>(top);
    // "2026-12-24" or "day 3" per day; "2026-12-24 07:00" or "day 3 07:00" per hour.
    std::string full = FormatTime(b.start, r.datedLog);
    std::string date = full.substr(0, full.rfind(' '));
    std::string clock = full.substr(full.rfind(' ') + 1, 5);
    std::string when = perDay ? date : date + " " + clock;
    std::string label = perDay ? (r.datedLog ? date.substr(5) : date) : clock;
    std::string title = "<title>" + HtmlEscape(when) + ": " + Count(b.counts.repeated) +
                        " repeated, " + Count(b.counts.notRepeated) + " not repeated</title>";
    h += "<rect class=\"bar repeated\" x=\"" + Num(x) + "\" y=\"" + Num(base - hr) +
         "\" width=\"" + Num(barW) + "\" height=\"" + Num(hr) + "\" data-count=\"" +
         Count(b.counts.repeated) + "\">" + title + "</rect>";
    h += "<rect class=\"bar not-repeated\" x=\"" + Num(x) + "\" y=\"" + Num(base - hr - hn) +
         "\" width=\"" + Num(barW) + "\" height=\"" + Num(hn) + "\" data-count=\"" +
         Count(b.counts.notRepeated) + "\">" + title + "</rect>";
    if (i % labelEvery == 0) {
      h += "<text x=\"" + Num(x + barW / 2) + "\" y=\"" + Num(base + 16) +
           "\" text-anchor=\"middle\">" + HtmlEscape(label) + "</text>";
    }
  }
  h += "</svg><p class=\"legend\"><span><i class=\"swatch\" style=\"background:var(--rep)\">"
       "</i>repeated</span><span><i class=\"swatch\" style=\"background:var(--not)\"></i>"
       "not repeated</span></p>";
  if (r.hoursDropped) {
    h += "<p class=\"note\">The oldest " + Count(r.hoursDropped) +
         " hours are no longer kept (at most " + Count(r.limits.hours) + ").</p>";
  }
  h += "</section>";
}

void LoadChart(std::string& h, const Report& r) {
  h += "<section id=\"load\"><h2>Load figure per sub-port</h2>";
  if (r.loads.empty()) {
    h += "<p class=\"note\">No identification in the log.</p></section>";
    return;
  }
  Seconds t0 = r.loads.front().time, t1 = r.loads.back().time;
  double top = 1;
  size_t positions = 0;
  for (const Identification& id : r.loads) {
    positions = std::max(positions, id.figures.size());
    for (double v : id.figures) top = std::max(top, v);
  }
  std::vector<size_t> drawn, idle;
  for (size_t p = 0; p < positions; ++p) {
    bool any = false;
    for (const Identification& id : r.loads) any = any || (p < id.figures.size() && id.figures[p] != 0);
    (any ? drawn : idle).push_back(p);
  }
  auto name = [&](size_t p) {
    return p < r.subPorts.size() ? std::to_string(r.subPorts[p]) : "#" + std::to_string(p + 1);
  };
  double plotW = kWidth - kLeft - kRight, plotH = kHeight - kTop - kBottom;
  double base = kTop + plotH;
  double span = t1 > t0 ? static_cast<double>(t1 - t0) : 1;
  h += "<svg class=\"chart\" viewBox=\"0 0 " + Num(kWidth) + " " + Num(kHeight) +
       "\" role=\"img\" aria-label=\"load figure per sub-port over time\">";
  h += "<line class=\"axis\" x1=\"" + Num(kLeft) + "\" y1=\"" + Num(base) + "\" x2=\"" +
       Num(kWidth - kRight) + "\" y2=\"" + Num(base) + "\"/>";
  for (double tick : {0.0, top / 2, top}) {
    h += "<text x=\"" + Num(kLeft - 6) + "\" y=\"" + Num(base - plotH * tick / top + 4) +
         "\" text-anchor=\"end\">" + Num(tick) + "</text>";
  }
  for (Seconds t : {t0, t1}) {
    double x = kLeft + plotW * static_cast<double>(t - t0) / span;
    std::string when = FormatTime(t, r.datedLog);
    h += "<text x=\"" + Num(x) + "\" y=\"" + Num(base + 16) + "\" text-anchor=\"" +
         (t == t0 ? "start" : "end") + "\">" + HtmlEscape(when) + "</text>";
    if (t0 == t1) break;
  }
  for (size_t p : drawn) {
    const char* colour = kLineColours[p % 16];
    std::string points, dots;
    size_t n = 0;
    for (const Identification& id : r.loads) {
      if (p >= id.figures.size()) continue;
      double x = kLeft + plotW * static_cast<double>(id.time - t0) / span;
      double y = base - plotH * id.figures[p] / top;
      if (!points.empty()) points += ' ';
      points += Num(x);
      points += ',';
      points += Num(y);
      // Dots mark the identifications while there are few enough to tell apart.
      if (r.loads.size() <= 200) {
        dots += "<circle cx=\"" + Num(x) + "\" cy=\"" + Num(y) + "\" r=\"3\" fill=\"" + colour + "\"/>";
      }
      ++n;
    }
    h += "<polyline class=\"load-line\" data-subport=\"" + name(p) + "\" data-points=\"" +
         Count(n) + "\" stroke=\"" + colour + "\" points=\"" + points + "\"><title>sub-port " +
         name(p) + "</title></polyline>" + dots;
  }
  h += "</svg><p class=\"legend\">";
  for (size_t p : drawn) {
    h += std::string("<span><i class=\"swatch\" style=\"background:") + kLineColours[p % 16] +
         "\"></i>sub-port " + name(p) + "</span>";
  }
  h += "</p>";
  if (!idle.empty()) {
    h += "<p class=\"note\">Reported 0 throughout: sub-port";
    for (size_t i = 0; i < idle.size(); ++i) h += (i ? ", " : " ") + name(idle[i]);
    h += ".</p>";
  }
  if (!r.subPortsFromConfig) {
    h += "<p class=\"note\">The log holds no PORTA line; figures are numbered in order.</p>";
  }
  if (r.loadsDropped) {
    h += "<p class=\"note\">The oldest " + Count(r.loadsDropped) +
         " identifications are no longer kept.</p>";
  }
  h += "</section>";
}

}  // namespace

std::string FormatTime(Seconds t, bool dated) {
  Seconds day = FloorDiv(t, kDay);
  Seconds sod = t - day * kDay;
  char clock[16];
  std::snprintf(clock, sizeof clock, "%02d:%02d:%02d", static_cast<int>(sod / 3600),
                static_cast<int>(sod / 60 % 60), static_cast<int>(sod % 60));
  if (!dated) return "day " + std::to_string(day + 1) + " " + clock;
  const util::CivilDate civil = util::CivilFromDays(day);
  char date[32];
  std::snprintf(date, sizeof date, "%04d-%02d-%02d ", static_cast<int>(civil.year), civil.month,
                civil.day);
  return date + std::string(clock);
}

std::string RenderHtml(const Report& r) {
  std::string h;
  h.reserve(64 * 1024);
  h += "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
       "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
       "<title>SkyRelay station report</title><style>";
  h += kStyle;
  h += "</style></head><body><h1>SkyRelay station report</h1>";

  std::string period = r.haveTime ? FormatTime(r.first, r.datedLog) + " to " +
                                        FormatTime(r.last, r.datedLog)
                                  : "no time in the log";
  h += "<p id=\"period\" data-figure=\"period\">" + HtmlEscape(period) + "</p>";
  h += "<section id=\"summary\"><h2>Summary</h2><dl class=\"summary\">";
  Figure(h, "heard", "frames heard", Count(r.heard));
  Figure(h, "repeated", "repeated", Count(r.repeated));
  Figure(h, "not-repeated", "heard, not repeated", Count(r.heard - r.repeated));
  Figure(h, "held-duplicate", "held back as duplicates",
         r.duplicatesKnown ? Count(r.heldAsDuplicate) : "needs --config");
  Figure(h, "identifications", "identifications sent", Count(r.identifications));
  Figure(h, "start-ups", "start-ups", Count(r.startUps));
  Figure(h, "stops", "stops", Count(r.stopsSeen));
  Figure(h, "copies", "copies sent of repeated frames", Count(r.copiesSent));
  h += "</dl>";
  if (!r.stops.empty()) {
    h += "<ul id=\"stops\">";
    for (const Stop& s : r.stops) {
      h += "<li>" + HtmlEscape(s.timeKnown ? FormatTime(s.time, r.datedLog) : "time unknown") +
           ": <span class=\"stop-how\">" + HtmlEscape(s.how) + "</span>";
      if (!s.detail.empty()) h += " (" + HtmlEscape(s.detail) + ")";
      h += "</li>";
    }
    h += "</ul>";
  }
  h += "</section>";

  TrafficChart(h, r);
  LoadChart(h, r);

  h += "<section id=\"stations\"><h2>Stations heard</h2><p class=\"note\">" +
       Count(r.stations.size()) + " stations; the table keeps at most " +
       Count(r.limits.stations) + ", the least recently heard is evicted first";
  if (r.stationsEvicted) h += " (" + Count(r.stationsEvicted) + " evicted so far)";
  h += ".</p><div class=\"table-wrap\"><table><thead><tr><th>call</th><th class=\"n\">heard</th>"
       "<th class=\"n\">repeated</th><th>last heard</th><th>paths asked for</th></tr></thead>"
       "<tbody>";
  for (const StationRow& s : r.stations) {
    std::string paths;
    for (const std::string& p : s.paths) paths += (paths.empty() ? "" : ", ") + p;
    if (s.morePaths) paths += " (+" + Count(s.morePaths) + " more)";
    h += "<tr><td class=\"call\">" + HtmlEscape(s.call) + "</td><td class=\"n\">" +
         Count(s.heard) + "</td><td class=\"n\">" + Count(s.repeated) + "</td><td>" +
         HtmlEscape(s.lastHeardKnown ? FormatTime(s.lastHeard, r.datedLog) : "") +
         "</td><td>" + HtmlEscape(paths) + "</td></tr>";
  }
  h += "</tbody></table></div></section>";

  h += "<section id=\"paths\"><h2>Paths asked for</h2><p class=\"note\">The first entry of "
       "each frame's path not yet used, as heard.";
  if (r.pathsEvicted) h += " " + Count(r.pathsEvicted) + " rarely asked entries evicted.";
  h += "</p><div class=\"table-wrap\"><table><thead><tr><th>entry</th><th>kind</th>"
       "<th class=\"n\">heard</th><th class=\"n\">repeated</th><th class=\"n\">held back as "
       "duplicates</th></tr></thead><tbody>";
  for (const PathRow& p : r.paths) {
    h += "<tr><td class=\"entry\">" + HtmlEscape(p.entry) + "</td><td>" + HtmlEscape(p.kind) +
         "</td><td class=\"n\">" + Count(p.heard) + "</td><td class=\"n\">" + Count(p.repeated) +
         "</td><td class=\"n\">" + (r.duplicatesKnown ? Count(p.heldAsDuplicate) : "") +
         "</td></tr>";
  }
  h += "</tbody></table></div></section>";

  h += "<footer><p class=\"note\" id=\"lines\">" + Count(r.lines) + " lines read; " +
       "<span data-figure=\"unknown-lines\">" + Count(r.unknownLines) +
       "</span> not understood and skipped; " + Count(r.otherProgramLines) +
       " from other programs or journal markers.</p></footer></body></html>\n";
  return h;
}

std::string RenderJson(const Report& r) {
  std::string j = "{";
  auto field = [&](const char* key, const std::string& value) {
    if (j.size() > 1) j += ",";
    j += "\n  \"" + std::string(key) + "\": " + value;
  };
  field("period", r.haveTime ? "{\"first\": " + JsonString(FormatTime(r.first, r.datedLog)) +
                                   ", \"last\": " + JsonString(FormatTime(r.last, r.datedLog)) +
                                   ", \"dated\": " + (r.datedLog ? "true" : "false") + "}"
                             : "null");
  field("lines", Count(r.lines));
  field("unknownLines", Count(r.unknownLines));
  field("otherProgramLines", Count(r.otherProgramLines));
  field("heard", Count(r.heard));
  field("repeated", Count(r.repeated));
  field("notRepeated", Count(r.heard - r.repeated));
  field("heldAsDuplicate", r.duplicatesKnown ? Count(r.heldAsDuplicate) : "null");
  field("copiesSent", Count(r.copiesSent));
  field("identifications", Count(r.identifications));
  field("startUps", Count(r.startUps));
  std::string stops = "[";
  for (const Stop& s : r.stops) {
    stops += (stops.size() > 1 ? ", " : "") + std::string("{\"time\": ") +
             (s.timeKnown ? JsonString(FormatTime(s.time, r.datedLog)) : "null") +
             ", \"how\": " + JsonString(s.how) + ", \"detail\": " + JsonString(s.detail) + "}";
  }
  field("stopsSeen", Count(r.stopsSeen));
  field("stops", stops + "]");
  std::string hours = "[";
  for (const auto& [start, b] : r.hours) {
    hours += (hours.size() > 1 ? ", " : "") + std::string("{\"hour\": ") +
             JsonString(FormatTime(start, r.datedLog)) + ", \"repeated\": " +
             Count(b.repeated) + ", \"notRepeated\": " + Count(b.notRepeated) + "}";
  }
  field("hours", hours + "]");
  std::string subPorts = "[";
  for (int p : r.subPorts) subPorts += (subPorts.size() > 1 ? ", " : "") + std::to_string(p);
  field("subPorts", subPorts + "]");
  std::string loads = "[";
  for (const Identification& id : r.loads) {
    std::string figures = "[";
    for (double v : id.figures) figures += (figures.size() > 1 ? ", " : "") + Num(v);
    loads += (loads.size() > 1 ? ", " : "") + std::string("{\"time\": ") +
             JsonString(FormatTime(id.time, r.datedLog)) + ", \"figures\": " + figures + "]}";
  }
  field("loads", loads + "]");
  std::string stations = "[";
  for (const StationRow& s : r.stations) {
    std::string paths = "[";
    for (const std::string& p : s.paths) paths += (paths.size() > 1 ? ", " : "") + JsonString(p);
    stations += (stations.size() > 1 ? ",\n    " : "") + std::string("{\"call\": ") +
                JsonString(s.call) + ", \"heard\": " + Count(s.heard) + ", \"repeated\": " +
                Count(s.repeated) + ", \"lastHeard\": " +
                (s.lastHeardKnown ? JsonString(FormatTime(s.lastHeard, r.datedLog)) : "null") +
                ", \"paths\": " + paths + "], \"morePaths\": " + Count(s.morePaths) + "}";
  }
  field("stations", stations + "]");
  field("stationsEvicted", Count(r.stationsEvicted));
  std::string paths = "[";
  for (const PathRow& p : r.paths) {
    paths += (paths.size() > 1 ? ",\n    " : "") + std::string("{\"entry\": ") +
             JsonString(p.entry) + ", \"kind\": " + JsonString(p.kind) + ", \"heard\": " +
             Count(p.heard) + ", \"repeated\": " + Count(p.repeated) + ", \"heldAsDuplicate\": " +
             (r.duplicatesKnown ? Count(p.heldAsDuplicate) : "null") + "}";
  }
  field("paths", paths + "]");
  field("pathsEvicted", Count(r.pathsEvicted));
  return j + "\n}\n";
}

}  // namespace skyrelay::report
