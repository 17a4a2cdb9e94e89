// The station's own judgement of a frame read back from its console log: SKYRELAY.INI read
// by start-up's one loader, the links as start-up would open them, and the heard-frame
// decision on each frame. The report never classifies a path itself.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/decision.h"
#include "app/stage.h"
#include "ax25/heard_frame.h"
#include "config/settings.h"
#include "link/fanout.h"

namespace skyrelay::report {

class Judge {
 public:
  // `contents` is the SKYRELAY.INI the station ran with.
  explicit Judge(std::string_view contents);
  Judge(const Judge&) = delete;
  Judge& operator=(const Judge&) = delete;

  // Why the station would not start with these settings, else absent.
  const std::optional<std::string>& failure() const { return failure_; }
  // The decision on `frame` as if no frame had been sent before it: a frame the rules repeat
  // is kSent here, and the log's own copy lines tell whether it was held back.
  // The decision carries no console text (only what became of the frame is read). `internet`:
  // the APRS-IS link as it stood (DIGIFALLBACK repeats only while it is not up).
  app::HeardDecision Decide(std::string_view frame) const;
  app::HeardDecision Decide(const ax25::HeardFrame& frame,
                            app::InternetLink internet = app::InternetLink::kUp) const;
  // The links as start-up opens them: letter, mode and sub-port mask.
  const std::vector<link::FanOutTarget>& targets() const { return targets_; }
  const config::Settings& settings() const { return settings_; }

 private:
  config::Settings settings_;
  std::vector<link::FanOutTarget> targets_;
  app::ActiveStages stages_;  // as the settings switch them on
  std::optional<std::string> failure_;
};

}  // namespace skyrelay::report
