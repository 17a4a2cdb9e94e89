// The figures every log reader adds to: frames by the station's decisions, stations and
// paths in bounded tables, traffic per minute and hour, identifications, starts and stops.
#include <algorithm>

#include "ax25/address.h"
#include "repeater/rules.h"
#include "tools/report/report.h"

namespace skyrelay::report {
namespace {

constexpr Seconds kHour = 3600;
constexpr Seconds kMinute = 60;

Seconds Floor(Seconds t, Seconds unit) { return t - ((t % unit) + unit) % unit; }

// Adds `item` to `items` when it is new and there is room; false when it was neither there
// nor kept.
bool KeepDistinct(std::vector<std::string>& items, std::string_view item, size_t limit) {
  if (std::find(items.begin(), items.end(), item) != items.end()) return true;
  if (items.size() >= limit) return false;
  items.emplace_back(item);
  return true;
}

// The least recently used key of `table`.
template <typename Table>
typename Table::iterator Oldest(Table& table) {
  return std::min_element(table.begin(), table.end(), [](const auto& a, const auto& b) {
    return a.second.lastUse < b.second.lastUse;
  });
}

std::string_view PathEntry(const FrameSeen& f) {
  if (!f.entry.empty()) return f.entry;
  switch (f.noEntry) {
    case app::Reason::kNoPath:
      return "(no path)";
    case app::Reason::kPathUsed:
      return "(used up)";
    case app::Reason::kCutShort:
      return "(cut short)";
    default:
      break;
  }
  return "(none)";
}

}  // namespace

void DescribeFrame(std::string_view frame, FrameSeen& f) {
  // Positions as the walk gives them, from 1: source at 10-16, path entries from 17.
  constexpr size_t kSourceAt = 10;
  constexpr int kFirstEntry = 17;
  constexpr int kEntryBytes = 7;
  auto entryAt = [&](int position) {
    return ax25::DecodeAddress(frame.substr(static_cast<size_t>(position - 1), kEntryBytes));
  };
  if (frame.size() >= kSourceAt - 1 + kEntryBytes) f.source = entryAt(kSourceAt);
  repeater::PathWalk walk = repeater::WalkPath(frame);
  f.hearing = Hearing::kUnknown;
  f.via.clear();
  f.noEntry = app::Reason::kNone;
  switch (walk.stop) {
    case repeater::PathWalk::Stop::kNoPath:
      f.hearing = Hearing::kDirect;
      f.noEntry = app::Reason::kNoPath;
      return;
    case repeater::PathWalk::Stop::kEntry:
      f.entry = entryAt(walk.position);
      if (walk.position == kFirstEntry) {
        f.hearing = Hearing::kDirect;
      } else {
        f.hearing = Hearing::kViaDigipeater;
        f.via = entryAt(walk.position - kEntryBytes);
      }
      return;
    case repeater::PathWalk::Stop::kPathUsed: {
      // Every entry is repeated: the last one, which carries the end bit, was the last hop.
      int end = ax25::FindPathEnd(frame);
      f.noEntry = app::Reason::kPathUsed;
      f.hearing = Hearing::kViaDigipeater;
      if (end > kFirstEntry && static_cast<size_t>(end - 1) <= frame.size()) {
        f.via = entryAt(end - kEntryBytes);
      }
      return;
    }
    case repeater::PathWalk::Stop::kCutShort:
      f.noEntry = app::Reason::kCutShort;
      return;
    default:
      return;  // not a UI frame
  }
}

std::string VerdictLabel(const FrameSeen& f) {
  if (!f.judged) return f.verdict == app::Verdict::kSent ? "sent" : "not repeated";
  switch (f.verdict) {
    case app::Verdict::kSent:
      return "sent";
    case app::Verdict::kHeldBack:
      return "held back";
    case app::Verdict::kNotRepeated:
      return "not repeated";
    case app::Verdict::kNotUi:
      return "not a UI frame";
    case app::Verdict::kDelayed:
      return std::string(kDelayedLabel);
  }
  return std::string(app::VerdictWord(f.verdict));
}

std::string ReasonLabel(const FrameSeen& f) {
  if (!f.judged) return "unknown (needs --config)";
  switch (f.reason) {
    case app::Reason::kNone:
      return "";
    case app::Reason::kOwnCall:
      return "own call";
    case app::Reason::kAlias:
      return "alias " + std::to_string(f.number);
    case app::Reason::kFlood:
      return "flood";
    case app::Reason::kTrace:
      return "trace";
    case app::Reason::kDirection:
      return "direction " + std::to_string(f.number);
    case app::Reason::kPathUsed:
      return "path used up";
    case app::Reason::kNoPath:
      return "no digipeater path";
    case app::Reason::kNotOurs:
      return "not ours";
    case app::Reason::kCutShort:
      return "address field cut short";
    case app::Reason::kTooLong:
      return "path too long";
    case app::Reason::kHopTrap:
      return "hop limit: trapped";
    case app::Reason::kHopClamp:
      return "hop limit: clamped";
    case app::Reason::kHopDrop:
      return "hop limit: dropped";
    case app::Reason::kNotDirect:
      return "not heard direct";
    case app::Reason::kSourceRate:
      return "source rate limit";
    case app::Reason::kStationRate:
      return "station rate limit";
    case app::Reason::kViscous:
      return "viscous delay";
    case app::Reason::kViscousFull:
      return "viscous delay full";
    case app::Reason::kViscousDrop:
      return "heard repeated during the viscous delay";
    case app::Reason::kViscousStop:
      return "the station stopped during the viscous delay";
  }
  return std::string(app::ReasonWord(f.reason));
}

Tally::Tally(Limits limits) : limits_(limits), recent_(limits.recent + 1) {
  r_.limits = limits;
}

// Counts a frame of time `when` into the bucket of its hour or minute (`unit`), keeping at
// most `limit` buckets (the oldest go).
void Tally::AddToBuckets(std::map<Seconds, HourBucket>& buckets, uint64_t& dropped,
                         LastBucket& last, Seconds when, Seconds unit, bool repeated,
                         size_t limit) {
  if (last.Counts(when, unit, repeated)) return;
  const Seconds key = Floor(when, unit);
  if (!buckets.empty() && key < buckets.begin()->first && buckets.size() >= limit) {
    ++dropped;  // older than everything kept
    return;
  }
  HourBucket& b = buckets[key];
  (repeated ? b.repeated : b.notRepeated) += 1;
  last.key = key;
  last.bucket = &b;
  while (buckets.size() > limit) {
    if (&buckets.begin()->second == last.bucket) last.bucket = nullptr;
    buckets.erase(buckets.begin());
    ++dropped;
  }
}

std::optional<size_t> Tally::WhyCode(const FrameSeen& f) {
  if (f.verdict == app::Verdict::kHeldBack) return kWhyHeldBack;
  if (f.verdict == app::Verdict::kDelayed) return kWhyDelayed;
  if (!f.judged) return kWhyNotJudged;
  if (f.number < 0 || f.number > 15) return std::nullopt;
  return kWhyFixed + static_cast<size_t>(f.reason) * 16 + static_cast<size_t>(f.number);
}

std::string Tally::WhyLabel(size_t code) {
  if (code == kWhyHeldBack) return "held back as a duplicate";
  if (code == kWhyDelayed) return std::string(kDelayedLabel);
  FrameSeen f;
  f.judged = code != kWhyNotJudged;
  if (f.judged) {
    f.reason = static_cast<app::Reason>((code - kWhyFixed) / 16);
    f.number = static_cast<int>((code - kWhyFixed) % 16);
  }
  return ReasonLabel(f);
}

void Tally::CountWhy(const FrameSeen& f) {
  if (std::optional<size_t> code = WhyCode(f)) {
    ++why_[*code];
  } else {
    ++r_.notRepeatedWhy[ReasonLabel(f)];
  }
}

void Tally::SetTime(Seconds t) {
  if (!r_.haveTime) {
    r_.haveTime = true;
    r_.first = t;
    // Frames heard before the first time in the log belong to its first hour and minute.
    if (pending_.repeated + pending_.notRepeated > 0) {
      HourBucket& h = r_.hours[Floor(t, kHour)];
      HourBucket& m = r_.minutes[Floor(t, kMinute)];
      h.repeated += pending_.repeated;
      h.notRepeated += pending_.notRepeated;
      m.repeated += pending_.repeated;
      m.notRepeated += pending_.notRepeated;
      pending_ = {};
    }
  }
  r_.last = std::max(r_.last, t);
  now_ = t;
  if (r_.station.running) r_.station.until = std::max(r_.station.until, t);
}

void Tally::Count(Report& r, const FrameSeen& f) {
  if (f.verdict == app::Verdict::kNotUi) {
    ++r.notUi;
    return;
  }
  const bool repeated = f.verdict == app::Verdict::kSent;
  ++r.heard;
  if (repeated) {
    ++r.repeated;
    r.copiesSent += f.copies;
  } else {
    CountWhy(f);
  }
  if (f.verdict == app::Verdict::kHeldBack) ++r.heldAsDuplicate;
  if (f.hearing == Hearing::kDirect) ++r.direct;
  if (f.hearing == Hearing::kViaDigipeater) ++r.viaDigipeater;
  if (f.timeKnown || r.haveTime) {
    Seconds when = f.timeKnown ? f.time : r.first;
    // Most frames go to the minute and the hour of the frame before.
    if (!lastHour_.Counts(when, kHour, repeated)) {
      AddToBuckets(r.hours, r.hoursDropped, lastHour_, when, kHour, repeated, limits_.hours);
    }
    if (!lastMinute_.Counts(when, kMinute, repeated)) {
      AddToBuckets(r.minutes, r.minutesDropped, lastMinute_, when, kMinute, repeated,
                   limits_.minutes);
    }
  }
}

void Tally::HoldEnded(const FrameSeen& f) {
  // The frame was counted as delayed when its hold began; now its outcome is known. A hold
  // whose start is not in this log is left out.
  uint64_t& delayed = why_[kWhyDelayed];
  if (delayed == 0) return;
  --delayed;
  if (f.verdict == app::Verdict::kSent) {
    ++r_.repeated;
    r_.copiesSent += f.copies;
  } else {
    FrameSeen label = f;
    label.verdict = app::Verdict::kNotRepeated;  // by its reason, whatever its verdict
    CountWhy(label);
  }
}

FrameSeen& Tally::NextFrame() { return recent_[free_]; }

void Tally::Frame(const FrameSeen& seen) {
  NextFrame() = seen;
  FrameInPlace();
}

void Tally::FrameInPlace(Rows* rows) {
  FrameSeen& f = recent_[free_];
  if (f.verdict == app::Verdict::kNotUi) {
    ++r_.notUi;  // not shown, not kept: its slot stays free
    return;
  }
  Counted(f, rows);
  // The slot joins the list; the next one, the oldest kept once the list is full, is freed.
  free_ = (free_ + 1) % recent_.size();
  kept_ = std::min(kept_ + 1, limits_.recent);
}

void Tally::Counted(FrameSeen& f, Rows* rows) {
  if (!f.timeKnown && r_.haveTime) {
    f.time = now_;
    f.timeKnown = true;
  }
  Count(r_, f);
  if (f.verdict == app::Verdict::kNotUi) return;
  const bool repeated = f.verdict == app::Verdict::kSent;
  if (!f.timeKnown) (repeated ? pending_.repeated : pending_.notRepeated) += 1;

  const std::string_view entry = PathEntry(f);
  Rows found;
  if (!rows || rows->evictions != evictions_) {
    if (!rows) rows = &found;
    auto st = stations_.find(f.source);
    if (st == stations_.end()) {
      if (stations_.size() >= limits_.stations && !stations_.empty()) {
        stations_.erase(Oldest(stations_));
        ++r_.stationsEvicted;
        ++evictions_;
      }
      st = stations_.emplace(f.source, StationState{}).first;
      st->second.row.call = f.source;
    }
    auto pa = paths_.find(entry);
    if (pa == paths_.end()) {
      if (paths_.size() >= limits_.paths && !paths_.empty()) {
        paths_.erase(Oldest(paths_));
        ++r_.pathsEvicted;
        ++evictions_;
      }
      pa = paths_.emplace(std::string(entry), PathState{}).first;
      pa->second.row.entry = entry;
      pa->second.row.kind = ReasonLabel(f);
    }
    // Found after any eviction they made: every other Rows is stale now, these are not.
    *rows = Rows();
    rows->evictions = evictions_;
    rows->station = &st->second;
    rows->path = &pa->second;
    rows->pathKept = KeepDistinct(st->second.row.paths, entry, limits_.pathsPerStation);
  }

  StationState& st = *rows->station;
  st.lastUse = ++use_;
  StationRow& row = st.row;
  ++row.heard;
  if (repeated) ++row.repeated;
  if (f.hearing == Hearing::kDirect) ++row.direct;
  if (f.hearing == Hearing::kViaDigipeater) {
    ++row.viaDigipeater;
    if (!rows->viaOffered) {
      KeepDistinct(row.via, f.via, limits_.viaPerStation);
      rows->viaOffered = true;
    }
  }
  if (f.timeKnown) {
    row.lastHeard = f.time;
    row.lastHeardKnown = true;
  }
  if (!rows->pathKept) ++row.morePaths;

  PathState& pa = *rows->path;
  pa.lastUse = ++use_;
  PathRow& path = pa.row;
  ++path.heard;
  if (repeated) ++path.repeated;
  if (f.verdict == app::Verdict::kHeldBack) ++path.heldAsDuplicate;
}

void Tally::StartUp(bool timeKnown) {
  if (r_.station.running) {
    AddStop(Stop{now_, r_.haveTime, "no stop line before the next start-up", ""});
  }
  ++r_.startUps;
  r_.station.running = true;
  r_.station.startKnown = timeKnown;
  r_.station.started = now_;
  r_.station.until = now_;
  for (LinkRow& link : r_.links) link = LinkRow{};
}

void Tally::AddStop(Stop stop) {
  ++r_.stopsSeen;
  if (r_.station.running) r_.station.until = stop.timeKnown ? stop.time : now_;
  r_.station.running = false;
  r_.stops.push_back(std::move(stop));
  if (r_.stops.size() > limits_.stops) r_.stops.erase(r_.stops.begin());
}

void Tally::Identify(Identification id, std::vector<int> subPorts, bool fromConfig) {
  ++r_.identifications;
  if (subPorts.size() > r_.subPorts.size() || fromConfig) {
    r_.subPorts = std::move(subPorts);
    r_.subPortsFromConfig = fromConfig;
  }
  r_.loads.push_back(std::move(id));
  while (r_.loads.size() > limits_.identifications) {
    r_.loads.pop_front();
    ++r_.loadsDropped;
  }
}

Report Tally::Snapshot(const std::optional<FrameSeen>& open) const {
  if (open) {
    Tally copy = *this;
    copy.Frame(*open);
    return copy.Snapshot();
  }
  Report out = r_;
  for (size_t code = 0; code < kWhyCodes; ++code) {
    if (why_[code] > 0) out.notRepeatedWhy[WhyLabel(code)] += why_[code];
  }
  for (size_t i = 0; i < kept_; ++i) {
    out.recent.push_back(recent_[(free_ + recent_.size() - kept_ + i) % recent_.size()]);
  }
  for (const auto& [call, s] : stations_) out.stations.push_back(s.row);
  for (const auto& [entry, p] : paths_) out.paths.push_back(p.row);
  std::sort(out.stations.begin(), out.stations.end(), [](const auto& a, const auto& b) {
    return a.heard != b.heard ? a.heard > b.heard : a.call < b.call;
  });
  std::sort(out.paths.begin(), out.paths.end(), [](const auto& a, const auto& b) {
    return a.heard != b.heard ? a.heard > b.heard : a.entry < b.entry;
  });
  return out;
}

}  // namespace skyrelay::report
