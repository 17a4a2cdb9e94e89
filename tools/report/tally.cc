// The figures every log reader adds to: frames by the station's decisions, stations and
// paths in bounded tables, traffic per minute and hour, identifications, starts and stops.
#include <algorithm>

#include "ax25/address.h"
#include "ax25/frame_layout.h"
#include "tools/report/report.h"

namespace skyrelay::report {
namespace {

constexpr Seconds kHour = 3600;
constexpr Seconds kMinute = 60;

// Rounds down to a multiple of `unit`, below zero as well: Floor(-1, 3600) is -3600, since the
// inner sum turns the remainder -1 into 3599.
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
  // Scans the whole table, which must not be empty: the callers erase what this returns, and end()
  // cannot be erased.
  return std::min_element(table.begin(), table.end(), [](const auto& a, const auto& b) {
    return a.second.lastUse < b.second.lastUse;
  });
}

// The result may view `f.entry`, so it holds only while `f` is unchanged. Frames without an entry
// share one bracketed name per reason.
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

void DescribeFrame(const ax25::HeardFrame& frame, FrameSeen& f) {
  using Stop = ax25::PathWalk::Stop;
  constexpr int kEntryBytes = 7;
  // The 7-byte address field at 1-based `position`, decoded.
  auto entryAt = [&](int position) {
    return ax25::DecodeAddress(frame.bytes.substr(static_cast<size_t>(position - 1), kEntryBytes));
  };
  if (Has(frame.bytes, ax25::kSourceSsidByte)) f.source = frame.SourceText();
  f.hearing = Hearing::kUnknown;
  f.via.clear();
  f.noEntry = app::Reason::kNone;
  switch (frame.walk.stop) {
    case Stop::kNoPath:
      f.hearing = Hearing::kDirect;
      f.noEntry = app::Reason::kNoPath;
      return;
    case Stop::kEntry:
      f.entry = frame.EntryText();
      if (frame.entry() == ax25::kFirstEntry) {
        f.hearing = Hearing::kDirect;
      } else {
        f.hearing = Hearing::kViaDigipeater;
        f.via = entryAt(frame.entry() - kEntryBytes);
      }
      return;
    case Stop::kPathUsed: {
      // Every entry is repeated: the last one, which carries the end bit, was the last hop.
      const int end = frame.pathEnd;
      f.noEntry = app::Reason::kPathUsed;
      f.hearing = Hearing::kViaDigipeater;
      if (end > ax25::kFirstEntry && static_cast<size_t>(end - 1) <= frame.bytes.size()) {
        f.via = entryAt(end - kEntryBytes);
      }
      return;
    }
    case Stop::kCutShort:
      f.noEntry = app::Reason::kCutShort;
      return;
    default:
      return;  // not a UI frame
  }
}

void DescribeFrame(std::string_view frame, FrameSeen& f) {
  DescribeFrame(ax25::HeardFrame(frame), f);
}

std::string VerdictLabel(const FrameSeen& f) {
  if (!f.judged) return f.verdict == app::Verdict::kSent ? "sent" : "not repeated";
  return std::string(VerdictText(f.verdict));
}

std::string ReasonLabel(const FrameSeen& f) {
  if (!f.judged) return std::string(Explain(Outcome::kNotJudged).label);
  if (f.hold == HoldState::kDropped) return std::string(Explain(Outcome::kHoldDropped).label);
  if (f.hold == HoldState::kStopped) return std::string(Explain(Outcome::kHoldStopped).label);
  return ReasonText(f.reason, f.number);
}

// One slot more than the frames to keep: the spare is where the next frame is filled in, so
// writing it does not touch a kept one.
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
  auto code = [](Outcome outcome) { return static_cast<size_t>(outcome); };
  if (f.verdict == app::Verdict::kDelayed) return code(Outcome::kWaiting);
  if (f.hold == HoldState::kDropped) return code(Outcome::kHoldDropped);
  if (f.hold == HoldState::kStopped) return code(Outcome::kHoldStopped);
  if (f.verdict == app::Verdict::kHeldBack) {
    return code(f.reason == app::Reason::kViscous && f.hold == HoldState::kNotHeld
                    ? Outcome::kHeldCopy
                    : Outcome::kHeldBack);
  }
  if (!f.judged) return code(Outcome::kNotJudged);
  if (f.number < 0 || f.number > 15) return std::nullopt;
  return kWhyFixed + static_cast<size_t>(f.reason) * 16 + static_cast<size_t>(f.number);
}

std::string Tally::WhyLabel(size_t code) {
  if (code < kWhyFixed) return std::string(Explain(static_cast<Outcome>(code)).label);
  return ReasonText(static_cast<app::Reason>((code - kWhyFixed) / 16),
                    static_cast<int>((code - kWhyFixed) % 16));
}

namespace {

// Adds 1 (or `by`) to `n` for `sign` 1, takes it back for -1 (never below 0).
void AddSigned(uint64_t& n, int sign, uint64_t by = 1) {
  n = sign > 0 ? n + by : n - std::min(n, by);
}

}  // namespace

void Tally::CountWhy(const FrameSeen& f, int sign) {
  if (std::optional<size_t> code = WhyCode(f)) {
    AddSigned(why_[*code], sign);
    return;
  }
  const std::string label = ReasonLabel(f);
  uint64_t& n = r_.notRepeatedWhy[label];
  AddSigned(n, sign);
  if (n == 0) r_.notRepeatedWhy.erase(label);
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
  // Times in the log may step back: `now_` follows them, while `last` and `until` are only moved
  // forward here.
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

void Tally::CountVerdict(Report& r, const FrameSeen& f, int sign) {
  const bool repeated = f.verdict == app::Verdict::kSent;
  const bool heldBack = f.verdict == app::Verdict::kHeldBack;
  if (repeated) {
    AddSigned(r.repeated, sign);
    AddSigned(r.copiesSent, sign, f.copies);
  } else {
    CountWhy(f, sign);
  }
  if (heldBack) AddSigned(r.heldAsDuplicate, sign);
  // The frame stays in the bucket of the time it was heard.
  if (f.timeKnown || r.haveTime) {
    const Seconds when = f.timeKnown ? f.time : r.first;
    for (auto [buckets, unit] : {std::pair{&r.hours, kHour}, std::pair{&r.minutes, kMinute}}) {
      auto b = buckets->find(Floor(when, unit));
      if (b == buckets->end()) continue;
      AddSigned(repeated ? b->second.repeated : b->second.notRepeated, sign);
    }
  } else {
    AddSigned(repeated ? pending_.repeated : pending_.notRepeated, sign);
  }
  // Rows evicted since are new rows now, which never counted it.
  if (auto st = stations_.find(f.source); st != stations_.end() && repeated) {
    AddSigned(st->second.row.repeated, sign);
  }
  if (auto pa = paths_.find(PathEntry(f)); pa != paths_.end()) {
    if (repeated) AddSigned(pa->second.row.repeated, sign);
    if (heldBack) AddSigned(pa->second.row.heldAsDuplicate, sign);
  }
}

void Tally::Resolve(const FrameSeen& was, const FrameSeen& now) {
  CountVerdict(r_, was, -1);
  CountVerdict(r_, now, 1);
  // The frame in the recent list, unless it has left it (the free slot is no longer listed).
  for (size_t i = 0; i < recent_.size(); ++i) {
    if (i == free_ || recent_[i].serial != was.serial) continue;
    FrameSeen& listed = recent_[i];
    listed.verdict = now.verdict;
    listed.reason = now.reason;
    listed.number = now.number;
    listed.copies = now.copies;
    listed.judged = now.judged;
    listed.hold = now.hold;
    break;
  }
}

void Tally::HoldEnded(const FrameSeen& end) {
  auto pending = std::find_if(holds_.begin(), holds_.end(), [&](const PendingHold& h) {
    return h.frame.holdKey == end.holdKey;
  });
  if (pending == holds_.end()) return;
  FrameSeen now = pending->frame;
  now.hold = HoldState::kEnded;
  now.verdict = end.verdict;
  now.reason = end.reason;
  now.copies = end.copies;
  now.judged = end.judged;
  // A hold's end sends the frame, holds it back as a duplicate or stops it by a rate limit;
  // an end that does none of these (not repeated, and by nothing but the hold) sent nothing.
  // The station records the holds its stop cuts short (viscous_stop).
  const bool byItsOwn = now.verdict == app::Verdict::kSent ||
                        now.verdict == app::Verdict::kHeldBack ||
                        (now.verdict == app::Verdict::kNotRepeated &&
                         now.reason != app::Reason::kViscous &&
                         now.reason != app::Reason::kViscousStop);
  if (!byItsOwn) {
    now.verdict = app::Verdict::kNotRepeated;
    now.reason = app::Reason::kViscous;
    now.hold = HoldState::kStopped;
  }
  const FrameSeen was = std::move(pending->frame);
  holds_.erase(pending);
  Resolve(was, now);
}

void Tally::HoldsStopped() {
  while (!holds_.empty()) {
    const FrameSeen was = std::move(holds_.front().frame);
    holds_.pop_front();
    FrameSeen now = was;
    now.verdict = app::Verdict::kNotRepeated;
    now.hold = HoldState::kStopped;
    Resolve(was, now);
  }
}

// Lets the caller fill the free slot without a copy; FrameInPlace() then counts it. Until a frame
// is kept the same slot comes back each time, and its old contents are not cleared here.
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
  f.serial = ++serial_;
  f.hold = f.verdict == app::Verdict::kDelayed ? HoldState::kWaiting : HoldState::kNotHeld;
  Counted(f, rows);
  // The slot joins the list; the next one, the oldest kept once the list is full, is freed.
  free_ = (free_ + 1) % recent_.size();
  kept_ = std::min(kept_ + 1, limits_.recent);
  if (f.verdict == app::Verdict::kDelayed) {
    holds_.push_back(PendingHold{f});
    if (holds_.size() > limits_.holds) holds_.pop_front();  // it stays counted as waiting
  } else if (f.reason == app::Reason::kViscousDrop && !f.holdKey.empty()) {
    // Heard repeated by another digipeater: the frame held with its key is never sent.
    auto pending = std::find_if(holds_.begin(), holds_.end(), [&](const PendingHold& h) {
      return h.frame.holdKey == f.holdKey;
    });
    if (pending != holds_.end()) {
      FrameSeen now = pending->frame;
      now.verdict = app::Verdict::kNotRepeated;
      now.hold = HoldState::kDropped;
      const FrameSeen was = std::move(pending->frame);
      holds_.erase(pending);
      Resolve(was, now);
    }
  }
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
  HoldsStopped();
  ++r_.startUps;
  r_.station.running = true;
  r_.station.startKnown = timeKnown;
  r_.station.started = now_;
  r_.station.until = now_;
  // The links as this run opens them; their losses and drops count over the whole log.
  for (LinkRow& link : r_.links) {
    LinkRow fresh;
    fresh.letter = link.letter;
    fresh.losses = link.losses;
    fresh.framesDropped = link.framesDropped;
    link = std::move(fresh);
  }
  AddMark(Mark{Mark::Kind::kStart, now_, timeKnown, 0, ""});
}

void Tally::TimeStartUp(Seconds t) {
  r_.station.started = t;
  r_.station.startKnown = true;
  if (!r_.marks.empty() && r_.marks.back().kind == Mark::Kind::kStart &&
      !r_.marks.back().timeKnown) {
    r_.marks.back().time = t;
    r_.marks.back().timeKnown = true;
  }
}

void Tally::LinkChanged(char port, bool up, std::string detail, bool timeKnown) {
  LinkRow& row = RowOf(r_.links, port);
  row.up = up;
  if (!up) ++row.losses;
  row.detail = detail;
  AddMark(Mark{up ? Mark::Kind::kLinkBack : Mark::Kind::kLinkLost, now_, timeKnown, row.letter,
               std::move(detail)});
}

void Tally::AddMark(Mark mark) {
  r_.marks.push_back(std::move(mark));
  while (r_.marks.size() > limits_.marks) {
    r_.marks.pop_front();
    ++r_.marksDropped;
  }
}

void Tally::AddStop(Stop stop) {
  AddMark(Mark{Mark::Kind::kStop, stop.time, stop.timeKnown, 0, stop.how});
  ++r_.stopsSeen;
  if (r_.station.running) r_.station.until = stop.timeKnown ? stop.time : now_;
  r_.station.running = false;
  r_.stops.push_back(std::move(stop));
  if (r_.stops.size() > limits_.stops) r_.stops.erase(r_.stops.begin());
}

void Tally::Identify(Identification id, std::vector<int> subPorts, bool fromConfig) {
  ++r_.identifications;
  // A list from the configuration always replaces the one held; another has to be longer: against
  // 2 sub-ports, 3 replace them and 2 do not.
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
    if (open->endsHold) {
      copy.HoldEnded(*open);
    } else {
      copy.Frame(*open);
    }
    return copy.Snapshot();
  }
  if (!holds_.empty() && !r_.station.running && r_.stopsSeen > 0) {
    // The log ends after a stop: the holds it shows waiting will never end.
    Tally copy = *this;
    copy.HoldsStopped();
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
