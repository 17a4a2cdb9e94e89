// The story of a KISS frame heard on a link, as one function that the Station and the dry run
// both call: show it, copy it to the text-mode links, count it, ask the repeat rules, check
// the tracker, ask the duplicate filter, fan it out. It writes only through the LinePorts of
// the targets it is given and returns the console lines; the caller shows them.
#pragma once

#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include "ax25/frame_layout.h"
#include "config/station_config.h"
#include "link/fanout.h"
#include "link/link_port.h"
#include "platform/failure.h"
#include "repeater/duplicates.h"
#include "repeater/rules.h"
#include "util/bytes.h"

namespace skyrelay::app {

// What became of the frame.
enum class HeardVerdict {
  kNotUi,        // no 03 F0 pair: not shown, not copied, not counted
  kNotRepeated,  // shown, copied and counted; no rule claims it (`walk` says where it stopped)
  kHeldBack,     // repeated by the rules, but its key was sent within the hold time
  kSent,         // handed to the fan-out
};

struct HeardFlow {
  HeardVerdict verdict = HeardVerdict::kNotUi;
  repeater::PathWalk walk;                   // where the path walk stopped
  std::vector<Bytes> lines;                  // the console lines, in order
  link::FanOut fanOut;                       // kSent: what the fan-out wrote
  std::optional<platform::Failure> failure;  // a port write failed; nothing after it ran
};

// Everything a heard frame reads and changes besides the ports.
struct FrameFlowState {
  const config::StationConfig& config;
  repeater::DuplicateFilter& duplicates;
  std::array<float, ax25::kSubPorts>& counters;
};

// The two links as the fan-out sees them: letter, mode, the configured sub-port mask, the port.
std::array<link::FanOutTarget, 2> FanOutTargets(std::array<link::LinkPort, 2>& ports,
                                                const config::StationConfig& config);

// Handles one frame heard on a KISS link. A frame the own-call, alias or directional rule
// claims counts as not heard first-hand: only a flood or trace entry whose hop count is still
// whole makes a tracker packet eligible, so a frame's treatment depends on itself alone.
HeardFlow HearKissFrame(FrameFlowState& state, const std::array<link::FanOutTarget, 2>& targets,
                        std::string_view frame);

}  // namespace skyrelay::app
