// The decision on a heard frame as an ordered list of stages. Each stage is one check with
// its settings and its reasons (a path rule, a channel protection, the duplicate filter):
// it reads the frame's view and the tables, adds its verdict, reason and console lines to
// the decision and either passes the frame on or ends the decision. What a carried-out
// decision leaves in the tables, each stage records for itself. The order is the two lists
// below; a new check is one stage file, its declaration and one line in a list.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>

#include "app/decision.h"
#include "ax25/heard_frame.h"
#include "repeater/protection.h"
#include "repeater/rules.h"

namespace skyrelay::app {

// What the stages hand on to one another: the claim the rules made (as the stages after
// them rewrite it) and the viscous hold of an earlier copy of the frame, if any.
struct Claim {
  std::optional<repeater::Repeat> repeat;
  const repeater::HeldRepeat* held = nullptr;
};

// What every stage reads.
struct StageInput {
  const HeardContext& context;
  const ax25::HeardFrame& frame;  // the frame as heard
  bool holdEnded = false;         // deciding on a viscous hold's end, not a frame just heard
};

// What carrying out a decision changes, for the stages to record in.
struct StageTables {
  const HeardDecision& decision;
  const ax25::HeardFrame& heard;  // the frame as it was heard
  int port = 0;                   // the link it was heard on
  const config::StationConfig& config;
  repeater::DuplicateFilter& duplicates;
  repeater::ProtectionState& protection;
  int64_t nowMillis = 0;  // monotonic, what the protections measure in
  int64_t nowUnix = 0;    // wall clock, what the duplicate filter remembers
};

enum class Next { kGoOn, kDone };

struct Stage {
  // The check: reads the input and the claim, adds to the decision; kDone ends it.
  Next (*check)(const StageInput& in, Claim& claim, HeardDecision& d);
  // What a carried-out decision leaves in the stage's table; nothing for a stage that keeps
  // none.
  void (*record)(const StageTables& tables);
  // Whether the settings switch the stage on; null: always. A stage switched off passes
  // every frame on untouched and records nothing, so a run leaves it out of its lists.
  bool (*on)(const config::StationConfig& config);
};

// Each stage, in a file of its own (stage_<name>.cc).
// Viscous delay: a copy heard repeated drops the held frame (before the rules), a copy
// heard again waits with it (after the duplicate filter), a repeat is held (last).
extern const Stage kViscousCopyHeardStage;
extern const Stage kViscousHeldCopyStage;
extern const Stage kViscousHoldStage;
extern const Stage kDigiFallbackStage;  // DIGIFALLBACK: no repeats while APRS-IS is up
extern const Stage kRulesStage;        // the repeat rules claim the frame, or say why not
extern const Stage kDirectOnlyStage;   // DIRECTONLY
extern const Stage kHopLimitStage;     // HOPLIMIT, HOPACTION
extern const Stage kTrackerStage;      // the tracker check (GPSCOMPRESS)
extern const Stage kDuplicatesStage;   // HOLD: the duplicate filter
extern const Stage kSourceRateStage;   // SRCRATE
extern const Stage kStationRateStage;  // RATE

// A frame just heard, stage by stage; past the last it is sent.
inline const Stage* const kHeardStages[] = {
    &kDigiFallbackStage,
    &kViscousCopyHeardStage, &kRulesStage,       &kDirectOnlyStage,
    &kHopLimitStage,         &kTrackerStage,     &kDuplicatesStage,
    &kViscousHeldCopyStage,  &kSourceRateStage,  &kStationRateStage,
    &kViscousHoldStage,
};
// A viscous hold's end: sent unless a duplicate or a rate limit holds it now.
inline const Stage* const kHoldEndedStages[] = {
    &kDuplicatesStage,
    &kSourceRateStage,
    &kStationRateStage,
};

// Some stages of a list, in its order.
class StageList {
 public:
  static constexpr size_t kMost = std::size(kHeardStages);
  static_assert(std::size(kHoldEndedStages) <= kMost);
  void Add(const Stage* stage) { stages_[count_++] = stage; }
  const Stage* const* begin() const { return stages_.data(); }
  const Stage* const* end() const { return stages_.data() + count_; }

 private:
  std::array<const Stage*, kMost> stages_{};
  size_t count_ = 0;
};

// The lists above as one run's settings have them: the stages switched off left out, the
// order kept; the records only of the stages that keep one. Built once at start-up.
struct ActiveStages {
  StageList heard;
  StageList holdEnded;
  StageList records;  // of the heard stages
};
ActiveStages ActiveStagesOf(const config::StationConfig& config);

}  // namespace skyrelay::app
