#include "tools/report/render.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "tools/report/text.h"
#include "util/civil_date.h"
#include "util/number_text.h"
#include "util/whole.h"

namespace skyrelay::report {
namespace {

constexpr Seconds kDay = util::kSecondsPerDay;
// Periods up to this long are counted per minute, longer ones up to kHourlyUpTo per hour,
// longer still per day.
constexpr Seconds kPerMinuteUpTo = 2 * 3600;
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

struct Traffic {
  std::vector<Bucket> buckets;  // every unit of the period, oldest first, empty ones as 0
  bool cut = false;             // the oldest units are not shown (more than the limit)
};

// The traffic in units of `unit` (a minute, counted per minute; an hour or a day, counted
// per hour), every unit from the period's first to its last, so that a quiet spell shows as
// empty bars. At most `Limits::hours` + 1 units, the newest.
Traffic TrafficOf(const Report& r, Seconds unit) {
  Traffic out;
  const std::map<Seconds, HourBucket>& source = unit == 60 ? r.minutes : r.hours;
  if (source.empty()) return out;
  Seconds from = source.begin()->first, to = source.rbegin()->first;
  if (r.haveTime) {
    from = std::min(from, r.first);
    to = std::max(to, r.last);
  }
  const Seconds first = FloorDiv(from, unit) * unit;
  const Seconds last = FloorDiv(to, unit) * unit;
  const Seconds most = static_cast<Seconds>(r.limits.hours);
  const Seconds start = last - first > most * unit ? last - most * unit : first;
  out.cut = start > first;
  for (Seconds key = start; key <= last; key += unit) out.buckets.push_back({key, {}});
  for (const auto& [at, counts] : source) {
    const Seconds key = FloorDiv(at, unit) * unit;
    if (key < start) continue;
    HourBucket& b = out.buckets[static_cast<size_t>((key - start) / unit)].counts;
    b.repeated += counts.repeated;
    b.notRepeated += counts.notRepeated;
  }
  return out;
}

std::string_view MarkClass(Mark::Kind kind) {
  switch (kind) {
    case Mark::Kind::kStart:
      return "start";
    case Mark::Kind::kStop:
      return "stop";
    case Mark::Kind::kLinkLost:
      return "link-lost";
    case Mark::Kind::kLinkBack:
      break;
  }
  return "link-back";
}

// "start-up", "stop", "port A lost", "port A back".
std::string MarkName(const Mark& m) {
  switch (m.kind) {
    case Mark::Kind::kStart:
      return "start-up";
    case Mark::Kind::kStop:
      return "stop";
    case Mark::Kind::kLinkLost:
      return std::string("port ") + m.port + " lost";
    case Mark::Kind::kLinkBack:
      break;
  }
  return std::string("port ") + m.port + " back";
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
svg .mark{stroke-width:2;stroke-dasharray:5 3}
svg .mark.start{stroke:#2ca02c}svg .mark.stop{stroke:#d62728}
svg .mark.link-lost{stroke:#9467bd}svg .mark.link-back{stroke:#9467bd;stroke-dasharray:1 3}
.swatch.mark{height:.2em;vertical-align:.25em;border-radius:0}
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
  const RateUnit unit = RateUnitOf(r);
  const bool perDay = unit.seconds == kDay;
  const bool perMinute = unit.seconds == 60;
  const Traffic traffic = TrafficOf(r, perDay ? 3600 : unit.seconds);
  std::vector<Bucket> buckets;
  for (const Bucket& b : traffic.buckets) {
    // Per day, the hours of each day.
    const Seconds key = FloorDiv(b.start, unit.seconds) * unit.seconds;
    if (buckets.empty() || buckets.back().start != key) buckets.push_back({key, {}});
    buckets.back().counts.repeated += b.counts.repeated;
    buckets.back().counts.notRepeated += b.counts.notRepeated;
  }
  h += std::string("<section id=\"traffic\"><h2>Traffic per ") + unit.name + "</h2>";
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
       "\" role=\"img\" aria-label=\"frames repeated and not repeated per " + unit.name + "\">";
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
      h += "<text class=\"bucket-label\" x=\"" + Num(x + barW / 2) + "\" y=\"" +
           Num(base + 16) + "\" text-anchor=\"middle\">" + HtmlEscape(label) + "</text>";
    }
  }
  // Start-ups, stops and link changes as lines across the bars, where they fall in time.
  const Seconds from = buckets.front().start;
  const double span = static_cast<double>(buckets.size()) * static_cast<double>(unit.seconds);
  bool marked[4] = {};
  for (const Mark& m : r.marks) {
    if (!m.timeKnown || m.time < from || static_cast<double>(m.time - from) >= span) continue;
    const double x = kLeft + plotW * static_cast<double>(m.time - from) / span;
    const std::string_view kind = MarkClass(m.kind);
    marked[static_cast<int>(m.kind)] = true;
    std::string title = MarkName(m) + " " + FormatTime(m.time, r.datedLog);
    if (!m.detail.empty()) title += ": " + DisplayText(m.detail);
    h += "<line class=\"mark " + std::string(kind) + "\" data-mark=\"" + std::string(kind) +
         "\" x1=\"" + Num(x) + "\" y1=\"" + Num(kTop) + "\" x2=\"" + Num(x) + "\" y2=\"" +
         Num(base) + "\"><title>" + HtmlEscape(title) + "</title></line>";
  }
  h += "</svg><p class=\"legend\"><span><i class=\"swatch\" style=\"background:var(--rep)\">"
       "</i>repeated</span><span><i class=\"swatch\" style=\"background:var(--not)\"></i>"
       "not repeated</span>";
  static constexpr std::pair<Mark::Kind, const char*> kMarkLegend[] = {
      {Mark::Kind::kStart, "#2ca02c\"></i>start-up"},
      {Mark::Kind::kStop, "#d62728\"></i>stop"},
      {Mark::Kind::kLinkLost, "#9467bd\"></i>link lost"},
      {Mark::Kind::kLinkBack, "#c5b0d5\"></i>link back"}};
  for (auto [kind, text] : kMarkLegend) {
    if (!marked[static_cast<int>(kind)]) continue;
    h += std::string("<span><i class=\"swatch mark\" style=\"background:") + text + "</span>";
  }
  h += "</p>";
  if (traffic.cut || (perMinute ? r.minutesDropped : r.hoursDropped)) {
    h += std::string("<p class=\"note\">Older ") + (perMinute ? "minutes" : "hours") +
         " are no longer kept (at most " +
         Count(perMinute ? r.limits.minutes : r.limits.hours) + ").</p>";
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
    if (p < r.subPorts.size()) return std::to_string(r.subPorts[p]);
    std::string numbered = "#";  // appended, not prefixed: GCC 12 warns falsely on "#" + ...
    numbered += std::to_string(p + 1);
    return numbered;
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
    for (size_t i = 0; i < idle.size(); ++i) {
      h += i ? ", " : " ";
      h += name(idle[i]);
    }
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


// Radio text (the station's bytes) and log text, each made safe for the page.
std::string Radio(std::string_view bytes) { return HtmlEscape(DisplayBytes(bytes)); }
std::string Logged(std::string_view text) { return HtmlEscape(DisplayText(text)); }

std::string Duration(Seconds s) {
  if (s < 0) s = 0;
  Seconds d = s / kDay, h = s / 3600 % 24, m = s / 60 % 60;
  if (d > 0) return std::to_string(d) + " d " + std::to_string(h) + " h";
  if (h > 0) return std::to_string(h) + " h " + std::to_string(m) + " min";
  if (m > 0) return std::to_string(m) + " min " + std::to_string(s % 60) + " s";
  return std::to_string(s) + " s";
}

std::string Rate(uint64_t count, const Report& r, const RateUnit& unit) {
  double span = r.haveTime ? static_cast<double>(r.last - r.first) : 0;
  double units = std::max(1.0, span / static_cast<double>(unit.seconds));
  return Num(static_cast<double>(count) / units);
}

// Every reason and outcome with its explanation, from the one table of them.
void LegendSection(std::string& h) {
  h += "<section id=\"reasons\"><h2>What the reasons mean</h2><div class=\"table-wrap\">"
       "<table><thead><tr><th>reason</th><th>event log word</th><th>meaning</th></tr></thead>"
       "<tbody>";
  for (const LegendRow& row : Legend()) {
    h += "<tr class=\"reason-row\"><td class=\"label\">" + HtmlEscape(row.text.label) +
         "</td><td class=\"word\">" + HtmlEscape(row.word) + "</td><td class=\"means\">" +
         HtmlEscape(row.text.means) + "</td></tr>";
  }
  h += "</tbody></table></div></section>";
}

void StationSection(std::string& h, const Report& r) {
  const StationInfo& s = r.station;
  h += "<section id=\"station\"><h2>Station</h2><dl class=\"summary\">";
  Figure(h, "call", "call", s.call.empty() ? "not in the log" : DisplayBytes(s.call));
  Figure(h, "version", "version",
         s.version.empty() ? "not in the log"
                           : DisplayText(s.version + (s.release.empty() ? "" : " " + s.release)));
  std::string uptime = "not known";
  if (r.startUps > 0 && s.startKnown) {
    uptime = (s.running ? "up " : "ran ") + Duration(s.until - s.started) +
             (s.running ? " (running at the log's end)" : " (then stopped)");
  } else if (r.startUps == 0) {
    uptime = "no start-up in the log";
  }
  Figure(h, "uptime", "uptime", uptime);
  if (s.startKnown && r.startUps > 0) {
    Figure(h, "started", "last start-up", FormatTime(s.started, r.datedLog));
  }
  h += "</dl></section>";
}

void LinksSection(std::string& h, const Report& r) {
  h += "<section id=\"links\"><h2>Links</h2><div class=\"table-wrap\"><table><thead><tr>"
       "<th>port</th><th>mode</th><th>COM</th><th class=\"n\">baud</th><th>state</th>"
       "<th class=\"n\">times lost</th><th class=\"n\">frames dropped</th></tr></thead><tbody>";
  for (size_t i = 0; i < r.links.size(); ++i) {
    const LinkRow& l = r.links[i];
    std::string letter(1, l.letter);
    std::string state = !l.known                                            ? "not known"
                        : l.mode == LinkModeLabel(link::LinkMode::kClosed) ? "closed"
                        : l.up                                             ? "up"
                                                                           : "lost";
    if (!l.detail.empty()) state += " (" + DisplayText(l.detail) + ")";
    h += "<tr data-port=\"" + letter + "\"><td>" + letter + "</td><td>" +
         HtmlEscape(l.known ? l.mode : "") + "</td><td>" +
         (l.com ? "COM" + std::to_string(l.com) : "") + "</td><td class=\"n\">" +
         (l.baud ? std::to_string(l.baud) : "") + "</td><td class=\"link-state\">" +
         HtmlEscape(state) + "</td><td class=\"n\">" + Count(l.losses) +
         "</td><td class=\"n\" data-figure=\"dropped-" + letter + "\">" +
         Count(l.framesDropped) + "</td></tr>";
  }
  h += "</tbody></table></div>";
  if (r.linkLettersGuessed) {
    h += "<p class=\"note\">The console log does not name the ports: they are lettered in the "
         "order the links opened (give --config to be sure).</p>";
  }
  h += "<p class=\"note\">Console lines lost: <span "
       "data-figure=\"console-lost\">" + Count(r.consoleLinesLost) + "</span>";
  if (r.eventLog) {
    h += "; event records lost: <span data-figure=\"events-lost\">" + Count(r.eventsLost) +
         "</span>";
  }
  h += ".</p></section>";
}

void WhySection(std::string& h, const Report& r) {
  h += "<section id=\"why\"><h2>Why frames were not repeated</h2>";
  uint64_t total = r.heard - r.repeated;
  if (total == 0) {
    h += "<p class=\"note\">Every frame heard was repeated.</p></section>";
    return;
  }
  std::vector<std::pair<std::string, uint64_t>> rows(r.notRepeatedWhy.begin(),
                                                     r.notRepeatedWhy.end());
  std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
    return a.second != b.second ? a.second > b.second : a.first < b.first;
  });
  h += "<div class=\"table-wrap\"><table><thead><tr><th>reason</th><th class=\"n\">frames</th>"
       "<th class=\"n\">share</th><th>meaning</th></tr></thead><tbody>";
  for (const auto& [label, n] : rows) {
    h += "<tr><td class=\"why\">" + HtmlEscape(label) + "</td><td class=\"n\" data-why=\"" +
         HtmlEscape(label) + "\">" + Count(n) + "</td><td class=\"n\">" +
         Num(100.0 * static_cast<double>(n) / static_cast<double>(total)) +
         " %</td><td class=\"note\">" + HtmlEscape(MeaningOfLabel(label)) + "</td></tr>";
  }
  h += "</tbody></table></div>";
  if (r.notUi) {
    h += "<p class=\"note\">" + Count(r.notUi) +
         " frames that are not UI frames were heard besides (the console does not show them).</p>";
  }
  h += "</section>";
}

// The meaning of an iGate reason's label, from the catalogue.
std::string_view GateMeaning(std::string_view label) {
  for (const app::GateReasonEntry& e : app::kGateCatalogue) {
    if (e.way != app::GateWay::kNone && e.label == label) return e.means;
  }
  return "";
}

// One table of iGate decisions by reason, most first.
void GateTable(std::string& h, const std::map<std::string, uint64_t>& counts,
               std::string_view what) {
  std::vector<std::pair<std::string, uint64_t>> rows(counts.begin(), counts.end());
  std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
    return a.second != b.second ? a.second > b.second : a.first < b.first;
  });
  h += "<div class=\"table-wrap\"><table><thead><tr><th>reason</th><th class=\"n\">" +
       std::string(what) + "</th><th>meaning</th></tr></thead><tbody>";
  for (const auto& [label, n] : rows) {
    h += "<tr><td class=\"why\">" + HtmlEscape(label) + "</td><td class=\"n\">" + Count(n) +
         "</td><td class=\"note\">" + HtmlEscape(GateMeaning(label)) + "</td></tr>";
  }
  h += "</tbody></table></div>";
}

void IgateSection(std::string& h, const Report& r) {
  const IgateFigures& g = r.igate;
  if (!g.seen) return;
  uint64_t notGated = 0;
  for (const auto& [label, n] : g.notGated) notGated += n;
  h += "<section id=\"igate\"><h2>What was gated and why</h2><dl class=\"summary\">";
  Figure(h, "gated", "gated to APRS-IS", Count(g.gated));
  Figure(h, "not-gated", "not gated", Count(notGated));
  Figure(h, "sent-to-rf", "sent to RF from APRS-IS", Count(g.sentToRf));
  h += "</dl>";
  if (!g.notGated.empty()) {
    h += "<h3>Heard on RF, not gated</h3>";
    GateTable(h, g.notGated, "frames");
  }
  if (!g.sentToRfWhy.empty()) {
    h += "<h3>From APRS-IS, sent to RF</h3>";
    GateTable(h, g.sentToRfWhy, "packets");
  }
  if (!g.notSentToRf.empty()) {
    h += "<h3>From APRS-IS, not sent to RF</h3>";
    GateTable(h, g.notSentToRf, "packets");
  }
  h += "</section>";
}

void RecentSection(std::string& h, const Report& r) {
  h += "<section id=\"recent\"><h2>Last " + Count(r.limits.recent) + " frames</h2>";
  if (r.recent.empty()) {
    h += "<p class=\"note\">No frame heard.</p></section>";
    return;
  }
  h += "<div class=\"table-wrap\"><table><thead><tr><th>time</th><th>port</th><th>frame</th>"
       "<th>verdict</th><th>reason</th></tr></thead><tbody>";
  for (auto it = r.recent.rbegin(); it != r.recent.rend(); ++it) {
    const FrameSeen& f = *it;
    std::string where = f.port ? std::string(1, f.port) : "";
    if (f.subPort >= 0) {
      if (!where.empty()) where += '/';
      where += std::to_string(f.subPort);
    }
    h += "<tr class=\"frame\"><td>" +
         HtmlEscape(f.timeKnown ? FormatTime(f.time, r.datedLog) : "") + "</td><td>" +
         HtmlEscape(where) + "</td><td class=\"text\">" + Radio(f.text) +
         "</td><td class=\"verdict\">" + HtmlEscape(VerdictLabel(f)) +
         "</td><td class=\"reason\">" + HtmlEscape(ReasonLabel(f));
    if (!f.entry.empty()) h += " <span class=\"note\">(" + Radio(f.entry) + ")</span>";
    h += "</td></tr>";
  }
  h += "</tbody></table></div></section>";
}

}  // namespace

RateUnit RateUnitOf(const Report& r) {
  Seconds span = r.haveTime ? r.last - r.first : 0;
  if (span <= kPerMinuteUpTo) return {60, "minute"};
  if (span <= kHourlyUpTo) return {3600, "hour"};
  return {kDay, "day"};
}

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

std::string RenderHtml(const Report& r, double refreshSeconds) {
  std::string h;
  h.reserve(64 * 1024);
  h += "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
       "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">";
  // A page that --follow keeps rewriting reloads itself on the same schedule, in whole
  // seconds.
  if (std::optional<long long> every = util::WholeNumber<long long>(std::ceil(refreshSeconds));
      refreshSeconds > 0 && every) {
    h += "<meta http-equiv=\"refresh\" content=\"" + std::to_string(*every) + "\">";
  }
  h += "<title>SkyRelay station report</title><style>";
  h += kStyle;
  h += "</style></head><body><h1>SkyRelay station report</h1>";

  std::string period = r.haveTime ? FormatTime(r.first, r.datedLog) + " to " +
                                        FormatTime(r.last, r.datedLog)
                                  : "no time in the log";
  h += "<p id=\"period\" data-figure=\"period\">" + HtmlEscape(period) + "</p>";
  h += std::string("<p class=\"note\" id=\"source\">From the station's ") +
       (r.eventLog ? "event log" : "console log") + ".</p>";
  StationSection(h, r);

  const RateUnit unit = RateUnitOf(r);
  h += "<section id=\"summary\"><h2>Summary</h2><dl class=\"summary\">";
  Figure(h, "heard", "frames heard", Count(r.heard));
  Figure(h, "repeated", "repeated", Count(r.repeated));
  Figure(h, "not-repeated", "heard, not repeated", Count(r.heard - r.repeated));
  Figure(h, "held-duplicate", "held back as duplicates",
         r.duplicatesKnown ? Count(r.heldAsDuplicate) : "needs --config");
  Figure(h, "heard-rate", std::string("heard per ") + unit.name, Rate(r.heard, r, unit));
  Figure(h, "repeated-rate", std::string("repeated per ") + unit.name, Rate(r.repeated, r, unit));
  Figure(h, "direct", "heard direct", Count(r.direct));
  Figure(h, "via", "heard through a digipeater", Count(r.viaDigipeater));
  Figure(h, "identifications", "identifications sent", Count(r.identifications));
  uint64_t internetNotSent = 0;
  for (const auto& [word, count] : r.internetNotSent) internetNotSent += count;
  if (r.beaconsRf + r.telemetryRf + r.beaconsInternet + r.telemetryInternet + internetNotSent >
      0) {
    Figure(h, "beacons-rf", "beacons sent on RF", Count(r.beaconsRf));
    Figure(h, "beacons-internet", "beacons sent to APRS-IS", Count(r.beaconsInternet));
    Figure(h, "telemetry-rf", "telemetry frames sent on RF", Count(r.telemetryRf));
    Figure(h, "telemetry-internet", "telemetry lines sent to APRS-IS",
           Count(r.telemetryInternet));
    std::string why;
    for (const auto& [word, count] : r.internetNotSent) {
      why += (why.empty() ? " (" : ", ") + Count(count) + " " + word;
    }
    Figure(h, "internet-not-sent", "lines for APRS-IS not sent",
           Count(internetNotSent) + (why.empty() ? "" : why + ")"));
  }
  Figure(h, "start-ups", "start-ups", Count(r.startUps));
  Figure(h, "stops", "stops", Count(r.stopsSeen));
  Figure(h, "copies", "copies sent of repeated frames", Count(r.copiesSent));
  h += "</dl>";
  if (r.notJudged || r.disagreed) {
    h += "<p class=\"note\" id=\"judge-notes\">";
    if (r.notJudged) h += Count(r.notJudged) + " frames' text gave no frame to judge. ";
    if (r.disagreed) {
      h += Count(r.disagreed) +
           " frames went out although the --config file does not repeat them: is it the "
           "SKYRELAY.INI the station ran with?";
    }
    h += "</p>";
  }
  if (!r.stops.empty()) {
    h += "<ul id=\"stops\">";
    for (const Stop& s : r.stops) {
      h += "<li>" + HtmlEscape(s.timeKnown ? FormatTime(s.time, r.datedLog) : "time unknown") +
           ": <span class=\"stop-how\">" + Logged(s.how) + "</span>";
      if (!s.detail.empty()) h += " (" + Logged(s.detail) + ")";
      h += "</li>";
    }
    h += "</ul>";
  }
  h += "</section>";

  LinksSection(h, r);
  TrafficChart(h, r);
  WhySection(h, r);
  IgateSection(h, r);
  RecentSection(h, r);
  LoadChart(h, r);

  h += "<section id=\"stations\"><h2>Stations heard</h2><p class=\"note\">" +
       Count(r.stations.size()) + " stations; the table keeps at most " +
       Count(r.limits.stations) + ", the least recently heard is evicted first";
  if (r.stationsEvicted) h += " (" + Count(r.stationsEvicted) + " evicted so far)";
  h += ". Direct: heard from the station itself; through a digipeater: its path shows "
       "entries already repeated.</p><div class=\"table-wrap\"><table><thead><tr><th>call</th>"
       "<th class=\"n\">heard</th><th class=\"n\">direct</th><th class=\"n\">through a "
       "digipeater</th><th class=\"n\">repeated</th><th>last heard</th><th>heard through</th>"
       "<th>paths asked for</th></tr></thead><tbody>";
  for (const StationRow& s : r.stations) {
    std::string paths, via;
    for (const std::string& p : s.paths) paths += (paths.empty() ? "" : ", ") + Radio(p);
    if (s.morePaths) paths += " (+" + Count(s.morePaths) + " more)";
    for (const std::string& v : s.via) via += (via.empty() ? "" : ", ") + Radio(v);
    h += "<tr><td class=\"call\">" + Radio(s.call) + "</td><td class=\"n\">" + Count(s.heard) +
         "</td><td class=\"n direct\">" + Count(s.direct) + "</td><td class=\"n via\">" +
         Count(s.viaDigipeater) + "</td><td class=\"n\">" + Count(s.repeated) + "</td><td>" +
         HtmlEscape(s.lastHeardKnown ? FormatTime(s.lastHeard, r.datedLog) : "") +
         "</td><td class=\"heard-through\">" + via + "</td><td>" + paths + "</td></tr>";
  }
  h += "</tbody></table></div></section>";

  h += "<section id=\"paths\"><h2>Paths asked for</h2><p class=\"note\">The first entry of "
       "each frame's path not yet used, and the station's decision on it.";
  if (r.pathsEvicted) h += " " + Count(r.pathsEvicted) + " rarely asked entries evicted.";
  h += "</p><div class=\"table-wrap\"><table><thead><tr><th>entry</th><th>decided by</th>"
       "<th class=\"n\">heard</th><th class=\"n\">repeated</th><th class=\"n\">held back as "
       "duplicates</th></tr></thead><tbody>";
  for (const PathRow& p : r.paths) {
    h += "<tr><td class=\"entry\">" + Radio(p.entry) + "</td><td class=\"kind\">" +
         HtmlEscape(p.kind) + "</td><td class=\"n\">" + Count(p.heard) + "</td><td class=\"n\">" +
         Count(p.repeated) + "</td><td class=\"n\">" +
         (r.duplicatesKnown ? Count(p.heldAsDuplicate) : "") + "</td></tr>";
  }
  h += "</tbody></table></div></section>";

  LegendSection(h);

  h += "<footer><p class=\"note\" id=\"lines\">" + Count(r.lines) + " lines read; " +
       "<span data-figure=\"unknown-lines\">" + Count(r.unknownLines) +
       "</span> not understood and skipped; " + Count(r.otherProgramLines) +
       " from other programs or journal markers";
  if (r.otherVersionRecords) {
    h += "; " + Count(r.otherVersionRecords) + " records of a later format skipped";
  }
  h += ".</p>";
  if (refreshSeconds > 0) {
    h += "<p class=\"note\" id=\"refresh\">This page is rewritten and reloads every " +
         Num(refreshSeconds) + " s.</p>";
  }
  h += "</footer></body></html>\n";
  return h;
}

std::string RenderJson(const Report& r) {
  std::string j = "{";
  auto field = [&](const char* key, const std::string& value) {
    if (j.size() > 1) j += ",";
    j += "\n  \"" + std::string(key) + "\": " + value;
  };
  auto radio = [](std::string_view bytes) { return JsonString(DisplayBytes(bytes)); };
  auto logged = [](std::string_view text) { return JsonString(DisplayText(text)); };
  auto time = [&](bool known, Seconds t) {
    return known ? JsonString(FormatTime(t, r.datedLog)) : std::string("null");
  };
  field("source", r.eventLog ? "\"event log\"" : "\"console log\"");
  field("period", r.haveTime ? "{\"first\": " + JsonString(FormatTime(r.first, r.datedLog)) +
                                   ", \"last\": " + JsonString(FormatTime(r.last, r.datedLog)) +
                                   ", \"dated\": " + (r.datedLog ? "true" : "false") + "}"
                             : "null");
  const StationInfo& s = r.station;
  field("station", "{\"call\": " + radio(s.call) + ", \"version\": " + logged(s.version) +
                       ", \"release\": " + logged(s.release) + ", \"started\": " +
                       time(s.startKnown && r.startUps > 0, s.started) + ", \"running\": " +
                       (s.running ? "true" : "false") + ", \"uptimeSeconds\": " +
                       (s.startKnown && r.startUps > 0 ? std::to_string(s.until - s.started)
                                                       : "null") + "}");
  std::string links = "[";
  for (size_t i = 0; i < r.links.size(); ++i) {
    const LinkRow& l = r.links[i];
    links += (i ? ", " : "") + std::string("{\"port\": \"") + l.letter +
             "\", \"mode\": " + (l.known ? JsonString(l.mode) : "null") + ", \"com\": " +
             std::to_string(l.com) + ", \"baud\": " + std::to_string(l.baud) + ", \"up\": " +
             (l.up ? "true" : "false") + ", \"losses\": " + Count(l.losses) +
             ", \"framesDropped\": " + Count(l.framesDropped) + "}";
  }
  field("links", links + "]");
  field("consoleLinesLost", Count(r.consoleLinesLost));
  field("eventsLost", Count(r.eventsLost));
  field("lines", Count(r.lines));
  field("unknownLines", Count(r.unknownLines));
  field("otherProgramLines", Count(r.otherProgramLines));
  field("heard", Count(r.heard));
  field("repeated", Count(r.repeated));
  field("notRepeated", Count(r.heard - r.repeated));
  field("notUi", Count(r.notUi));
  field("heldAsDuplicate", r.duplicatesKnown ? Count(r.heldAsDuplicate) : "null");
  std::string why = "{";
  for (const auto& [label, n] : r.notRepeatedWhy) {
    why += (why.size() > 1 ? ", " : "") + JsonString(label) + ": " + Count(n);
  }
  field("notRepeatedWhy", why + "}");
  if (r.igate.seen) {
    auto counts = [](const std::map<std::string, uint64_t>& m) {
      std::string out = "{";
      for (const auto& [label, n] : m) {
        out += (out.size() > 1 ? ", " : "") + JsonString(label) + ": " + Count(n);
      }
      return out + "}";
    };
    field("igate", "{\"gated\": " + Count(r.igate.gated) + ", \"notGated\": " +
                       counts(r.igate.notGated) + ", \"sentToRf\": " +
                       counts(r.igate.sentToRfWhy) + ", \"notSentToRf\": " +
                       counts(r.igate.notSentToRf) + "}");
  }
  std::string legend = "[";
  for (const LegendRow& row : Legend()) {
    legend += (legend.size() > 1 ? ",\n    " : "") + std::string("{\"label\": ") +
              JsonString(row.text.label) + ", \"word\": " + JsonString(row.word) +
              ", \"means\": " + JsonString(row.text.means) + "}";
  }
  field("reasons", legend + "]");
  field("direct", Count(r.direct));
  field("viaDigipeater", Count(r.viaDigipeater));
  const RateUnit unit = RateUnitOf(r);
  field("rates", std::string("{\"per\": \"") + unit.name + "\", \"heard\": " +
                     Rate(r.heard, r, unit) + ", \"repeated\": " + Rate(r.repeated, r, unit) +
                     "}");
  field("copiesSent", Count(r.copiesSent));
  field("identifications", Count(r.identifications));
  std::string notSent = "{";
  for (const auto& [word, count] : r.internetNotSent) {
    notSent += (notSent.size() > 1 ? ", " : "") + JsonString(word) + ": " + Count(count);
  }
  field("own", "{\"beaconsRf\": " + Count(r.beaconsRf) + ", \"beaconsInternet\": " +
                   Count(r.beaconsInternet) + ", \"telemetryRf\": " + Count(r.telemetryRf) +
                   ", \"telemetryInternet\": " + Count(r.telemetryInternet) +
                   ", \"internetNotSent\": " + notSent + "}}");
  field("startUps", Count(r.startUps));
  std::string stops = "[";
  for (const Stop& st : r.stops) {
    stops += (stops.size() > 1 ? ", " : "") + std::string("{\"time\": ") +
             time(st.timeKnown, st.time) + ", \"how\": " + logged(st.how) +
             ", \"detail\": " + logged(st.detail) + "}";
  }
  field("stopsSeen", Count(r.stopsSeen));
  field("stops", stops + "]");
  // Every hour of the period, a quiet one as 0.
  std::string hours = "[";
  for (const Bucket& b : TrafficOf(r, 3600).buckets) {
    hours += (hours.size() > 1 ? ", " : "") + std::string("{\"hour\": ") +
             JsonString(FormatTime(b.start, r.datedLog)) + ", \"repeated\": " +
             Count(b.counts.repeated) + ", \"notRepeated\": " + Count(b.counts.notRepeated) +
             "}";
  }
  field("hours", hours + "]");
  // The chart's bars: per minute for a short period (else the hours above).
  if (unit.seconds == 60) {
    std::string minutes = "[";
    for (const Bucket& b : TrafficOf(r, 60).buckets) {
      minutes += (minutes.size() > 1 ? ", " : "") + std::string("{\"minute\": ") +
                 JsonString(FormatTime(b.start, r.datedLog)) + ", \"repeated\": " +
                 Count(b.counts.repeated) + ", \"notRepeated\": " +
                 Count(b.counts.notRepeated) + "}";
    }
    field("minutes", minutes + "]");
  }
  std::string marks = "[";
  for (const Mark& m : r.marks) {
    marks += (marks.size() > 1 ? ", " : "") + std::string("{\"time\": ") +
             time(m.timeKnown, m.time) + ", \"kind\": \"" + std::string(MarkClass(m.kind)) +
             "\", \"port\": " + (m.port ? "\"" + std::string(1, m.port) + "\"" : "null") +
             ", \"detail\": " + logged(m.detail) + "}";
  }
  field("marks", marks + "]");
  field("marksDropped", Count(r.marksDropped));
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
  std::string recent = "[";
  for (const FrameSeen& f : r.recent) {
    recent += (recent.size() > 1 ? ",\n    " : "") + std::string("{\"time\": ") +
              time(f.timeKnown, f.time) + ", \"port\": " +
              (f.port ? "\"" + std::string(1, f.port) + "\"" : "null") + ", \"subport\": " +
              (f.subPort >= 0 ? std::to_string(f.subPort) : "null") + ", \"text\": " +
              radio(f.text) + ", \"verdict\": " + JsonString(VerdictLabel(f)) +
              ", \"reason\": " + JsonString(ReasonLabel(f)) + ", \"entry\": " + radio(f.entry) +
              "}";
  }
  field("recent", recent + "]");
  std::string stations = "[";
  for (const StationRow& st : r.stations) {
    std::string paths = "[";
    for (const std::string& p : st.paths) paths += (paths.size() > 1 ? ", " : "") + radio(p);
    std::string via = "[";
    for (const std::string& v : st.via) via += (via.size() > 1 ? ", " : "") + radio(v);
    stations += (stations.size() > 1 ? ",\n    " : "") + std::string("{\"call\": ") +
                radio(st.call) + ", \"heard\": " + Count(st.heard) + ", \"repeated\": " +
                Count(st.repeated) + ", \"direct\": " + Count(st.direct) +
                ", \"viaDigipeater\": " + Count(st.viaDigipeater) + ", \"via\": " + via +
                "], \"lastHeard\": " + time(st.lastHeardKnown, st.lastHeard) +
                ", \"paths\": " + paths + "], \"morePaths\": " + Count(st.morePaths) + "}";
  }
  field("stations", stations + "]");
  field("stationsEvicted", Count(r.stationsEvicted));
  std::string paths = "[";
  for (const PathRow& p : r.paths) {
    paths += (paths.size() > 1 ? ",\n    " : "") + std::string("{\"entry\": ") +
             radio(p.entry) + ", \"kind\": " + JsonString(p.kind) + ", \"heard\": " +
             Count(p.heard) + ", \"repeated\": " + Count(p.repeated) + ", \"heldAsDuplicate\": " +
             (r.duplicatesKnown ? Count(p.heldAsDuplicate) : "null") + "}";
  }
  field("paths", paths + "]");
  field("pathsEvicted", Count(r.pathsEvicted));
  return j + "\n}\n";
}

}  // namespace skyrelay::report
