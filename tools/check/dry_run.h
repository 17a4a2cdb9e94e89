// The dry run: the station as SKYRELAY.INI configures it, without a radio. Frames given as
// TNC2 monitor text go through the station's own heard-frame story (rules, tracker check,
// duplicate filter, channel protections, fan-out) to recording ports built from the
// configured modes and masks; each answer is the console lines the station would show and a
// verdict line. The frames are taken as heard at one moment: rate windows and viscous holds
// never end within a dry run.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/decision.h"
#include "config/parameter_table.h"
#include "config/station_config.h"
#include "igate/heard_table.h"
#include "link/link_port.h"
#include "repeater/duplicates.h"
#include "repeater/protection.h"
#include "tools/check/recording_ports.h"
#include "util/bytes.h"

namespace skyrelay::check {

class DryRun {
 public:
  // Reads `contents` as SKYRELAY.INI, encodes it, opens the links on recording ports and
  // lets the duplicate filter take the startup frame, as start-up does. `linkTarget` gives
  // the text of COM n's link (see RecordingSerialPorts).
  explicit DryRun(std::string_view contents,
                  std::function<std::string(int comNumber)> linkTarget = {});
  DryRun(const DryRun&) = delete;
  DryRun& operator=(const DryRun&) = delete;

  // Why the station would not start (the encoding or a link), else absent.
  const std::optional<std::string>& failure() const { return failure_; }
  // The station's own beacons and telemetry reports, in the order of the file: for each, when
  // it first goes out and how often, the console's OUT lines of its frame on the links its
  // sendto= names, and its line for APRS-IS. Empty for a file without them.
  std::vector<Bytes> Beacons() const;
  // The answer for one frame in TNC2 monitor text: console lines, then one "=> " verdict.
  // Raw bytes: the caller escapes them for a terminal.
  // The answer for one frame in TNC2 monitor text: console lines, then one "=> " verdict,
  // and for an iGate "=> gated as LINE" or "=> not gated: why". Text that starts with "IS "
  // is a packet from the APRS-IS server instead (TryInternet). Raw bytes: the caller escapes
  // them for a terminal.
  std::vector<Bytes> Try(std::string_view text);
  // A packet line from the APRS-IS server, judged for RF with what the run has heard so far:
  // the console lines and "=> sent to RF as TEXT" or "=> not sent to RF: why".
  std::vector<Bytes> TryInternet(std::string_view line);
  // The iGate as given, in place of what the file's keys say (for callers that build the
  // settings themselves). The dry run takes the APRS-IS link as up, the login verified
  // unless the passcode is -1.
  void UseIgate(const config::IgateSettings& igate);
  // The same for a KISS frame, as a link would deliver it: one longer than the receive
  // framing keeps is "dropped on receipt".
  std::vector<Bytes> TryFrame(std::string_view frame);
  // Whether the station would send a copy of the KISS frame `frame` anywhere, were it not a
  // duplicate: the rules claim it and the configured links transmit it. Remembers nothing
  // (the run's duplicate filter and counters are left alone).
  bool WouldSend(std::string_view frame);
  // What the station would have written to COM `comNumber` for the frames tried since the
  // last call (frames with their CR, TNC text), as the recording links took it.
  std::string TakeWritten(int comNumber) { return serial_.Take(comNumber); }

 private:
  config::ParameterTable table_;
  config::StationConfig config_;
  RecordingSerialPorts serial_;
  // One recording link per entry of the settings' list, and the same as the fan-out sees
  // them once opened.
  std::vector<link::LinkPort> ports_;
  std::vector<link::FanOutTarget> targets_;
  std::vector<link::LinePort*> linePorts_;
  repeater::DuplicateFilter duplicates_;
  repeater::ProtectionState protection_;
  igate::HeardTable igateHeard_;
  std::optional<std::string> failure_;
};

}  // namespace skyrelay::check
