// The Station: everything one run of the digipeater needs, owned in one object and passed
// explicitly to every operation. Built on a Platform (real or fake); no globals.
#pragma once

#include <array>
#include <optional>

#include "util/bytes.h"
#include "config/parameter_table.h"
#include "app/screen.h"
#include "app/timer.h"
#include "link/link_port.h"
#include "platform/failure.h"
#include "platform/platform.h"
#include "repeater/hop_context.h"
#include "repeater/duplicate_table.h"

namespace skyrelay::app {

// How the run ended: a normal stop (status 0) or a failure (status 1 and its message).
struct Outcome {
  int exitStatus = 0;
  std::optional<platform::Failure> failure;
};

// KISS sub-ports 0 to 15: one counter each, one mask character each.
constexpr int kSubPorts = 16;

struct Station {
  explicit Station(platform::Platform& p) : platform(p), screen(p.display) {
    ports[link::kPortA].letter = 'A';
    ports[link::kPortB].letter = 'B';
  }
  Station(const Station&) = delete;
  Station& operator=(const Station&) = delete;

  platform::Platform& platform;
  Screen screen;
  Bytes versionText;
  config::ParameterTable parameters;

  std::array<link::LinkPort, 2> ports;  // kPortA, kPortB
  Bytes workFrame;
  std::array<float, kSubPorts> portCounters{};
  repeater::HopContext hop;
  repeater::DuplicateTable duplicates;

  // Frame templates and identification interval, built once at start-up.
  Bytes uiHeader;
  Bytes startupFrame;
  float beaconInterval = 0;

  // Clock state, written only by OnTimerTick.
  float tickSecond = 0;
  Bytes clockText;
  bool tickFlag = false;
  PeriodicTimer timer;

  // Operator console.
  Bytes commandBuffer;
  bool unanswered = false;

  // Set once the run has ended; every step checks it and no further step runs.
  std::optional<Outcome> outcome;

  bool Ended() const { return outcome.has_value(); }
  // Ends the run with a failure (the first one wins).
  void Fail(platform::Failure failure) {
    if (!outcome) outcome = Outcome{1, std::move(failure)};
  }
  void Fail(std::string message, std::string detail = {}) {
    Fail(platform::Failure{std::move(message), std::move(detail)});
  }
};

// Runs the timer handler when an event has come due: called between two steps of the main
// thread (loop steps, received bytes), so its effects never appear inside a step.
void ServiceTimer(Station& st);

}  // namespace skyrelay::app
