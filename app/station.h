// The Station: one run of the digipeater. It owns the screen, the settings, the links, the
// duplicate filter, the counters, the clock, the event sinks and the outcome, and it is the
// only part of the program that writes ports: it hands frames to the pure stages (the
// heard-frame decision, identification, fan-out), carries out what they return and hands
// every event to its sinks, the console first. Built on a Platform (real or fake); no globals.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "app/aprs_is_port.h"
#include "app/decision.h"
#include "app/event_sink.h"
#include "app/screen.h"
#include "app/stage.h"
#include "app/timer.h"
#include "ax25/frame_layout.h"
#include "beacon/schedule.h"
#include "beacon/telemetry.h"
#include "config/parameter_table.h"
#include "config/station_config.h"
#include "igate/heard_table.h"
#include "igate/server_line.h"
#include "link/fanout.h"
#include "link/internet_port.h"
#include "link/link_port.h"
#include "platform/failure.h"
#include "platform/platform.h"
#include "repeater/duplicates.h"
#include "repeater/protection.h"
#include "util/bytes.h"

namespace skyrelay::app {

inline constexpr const char* kVersionText = "SKYRELAY(11)";

// The most bytes the command buffer takes. Keys that would pass it are not added (they are
// still returned, so F10 stops the station): keys read from a file or pipe that never brings
// an Enter cannot grow the buffer, and each redraw of the command row, without bound.
inline constexpr size_t kMaxCommandBytes = 1024;

// How the run ended: a normal stop, or a failure (exit status 1 and its message).
struct Outcome {
  std::optional<platform::Failure> failure;
};

class ChannelTally;

// Where one of the station's own frames is planned: on `only` (the targets with the links it
// does not go to closed) in place of every link; `beacon`: the event's beacon field.
struct OwnFrameScope {
  const std::vector<link::FanOutTarget>* only = nullptr;
  int beacon = -1;
};

class Station {
 public:
  explicit Station(platform::Platform& platform);
  Station(const Station&) = delete;
  Station& operator=(const Station&) = delete;

  // Adds a sink after the console; every event from then on reaches it, in order.
  void AddSink(std::unique_ptr<EventSink> sink);

  // StartUp, then MainLoop, then Finish. Returns when the run has ended.
  void Run();
  // Once the run has ended: the end of every repeat still held for the viscous delay (not
  // sent), the stop event (its reason, or the failure) to the sinks and their last
  // write-out. Only the first call does anything.
  void Finish();
  // Screen, parameters, file, encoding and typed settings, timer, ports, banner, startup
  // frame, in this order. Stops early when a step ends the run.
  void StartUp();
  // Passes of keyboard, each link in its order and tick work until the run ends; sleeps in
  // the platform's wait when a pass found nothing to do.
  void MainLoop();
  // One pass of the main loop; true when it found a key or left received bytes for the
  // next pass (then the loop does not sleep).
  bool RunPass();
  // Closes the open links and ends the run normally (a failure already recorded stays). An
  // episode of dropped frames not yet reported is shown first.
  void Stop();

  // The steps a pass is made of, open so that scenarios can drive them one at a time.
  // Takes at most one key and edits or runs the command; returns the key (empty when none).
  Bytes PollKeyboard();
  // Takes the bytes waiting on the link at place `index` of the list, at most
  // link::kMaxDrainBytes, and frames them:
  // a KISS frame goes to HearFrame, a TNC-mode line is echoed and sent as the station's own
  // frame. The timer is serviced between bytes. Returns when no byte waits, the run has
  // ended or a stop was requested (false), or at the bound (true: bytes may still wait).
  bool DrainPort(int index);
  // Writes what waits in each port's transmit queue, as far as the links take it now.
  void SendWaiting();
  // Shows one line for each port whose episode of dropped frames has just ended.
  void ReportDrops();
  // A KISS frame heard on link `index`: decided (decision.h), carried out, handed to the sinks.
  void HearFrame(int index, const Bytes& frame);
  // A packet line from the APRS-IS server: noted in the heard table and, when the station
  // gates to RF, decided (gate.h), carried out on IGTXPORT and handed to the sinks.
  void HearInternetPacket(const igate::Tnc2Packet& packet);
  // The station's APRS-IS connection from now on; none (null) when it has no iGate. Start-up
  // attaches the station's own port when the settings name a server.
  void AttachInternet(link::InternetPort* port) { internet_ = port; }
  // Takes what the APRS-IS server sent, at most link::kMaxDrainBytes: each packet line to
  // HearInternetPacket, each change of the link to the sinks, the counts of the lines at
  // the end. True at the bound (bytes may still wait).
  bool DrainInternet();
  // The release the login line names ("vers SkyRelay RELEASE"); set before Run.
  void SetRelease(std::string release) { release_ = std::move(release); }
  // Runs the timer handler when an event has come due.
  void ServiceTimer();
  // The timer handler: reads the clock, raises the tick flag. Touches nothing else.
  void OnTimerTick();
  // The once-per-tick work while the tick flag is raised: the clock at the start of the log
  // row, the repeats whose viscous hold has ended, the identification on whole multiples of
  // B, then one aging of the duplicate filter.
  void RunTickWork();

  // The monotonic instant by which an idle station must be awake again: the next tick while
  // the display wants every one; otherwise the next tick whose time of day identifies. The
  // next beacon or telemetry report, the supervisor's next ping and what the sinks ask for
  // come first when they are sooner.
  int64_t NextWake();
  // After a sleep through ticks: every tick that fell due meanwhile runs in order, with the
  // time of day and wall-clock time of its own instant, as if each had woken the station:
  // the same clock texts and duplicate aging. Of the identifications among them only the
  // latest is sent (at its own tick, with its own time), so a station that was stopped sends
  // one and not a burst. While the display wants every tick, only a wake that came more than
  // one tick late (a stopped process) is caught up; otherwise the pass takes its one tick.
  void CatchUpTicks();

  // The beacons and telemetry reports due now, each sent (see beacons.cc). Nothing before
  // start-up has scheduled them or once the run has ended.
  void SendDueBeacons();
  // The monotonic instant the next beacon or report is due; INT64_MAX when there is none.
  int64_t NextBeaconWake() const;

  bool Ended() const { return outcome_.has_value(); }
  const std::optional<Outcome>& outcome() const { return outcome_; }
  const Screen& screen() const { return screen_; }
  const config::ParameterTable& parameters() const { return parameters_; }
  const config::StationConfig& config() const { return config_; }
  const repeater::DuplicateFilter& duplicates() const { return duplicates_; }
  const repeater::ProtectionState& protection() const { return protection_; }
  const std::array<float, ax25::kSubPorts>& counters() const { return counters_; }
  // The links in the order of the settings, one per entry; made at start-up.
  size_t portCount() const { return ports_.size(); }
  const link::LinkPort& port(int index) const { return ports_[static_cast<size_t>(index)]; }
  // The station's own APRS-IS port; null without an iGate.
  const AprsIsPort* internetPort() const { return internetPort_.get(); }
  const PeriodicTimer& timer() const { return timer_; }
  const Bytes& clockText() const { return clockText_; }
  float tickSecond() const { return tickSecond_; }
  bool tickPending() const { return tickFlag_; }
  const Bytes& commandBuffer() const { return commandBuffer_; }

 private:
  // Scenarios set up states that would take hours of traffic (counters near a rounding
  // edge, a written log row) through this one door; see tests/support/station_access.h.
  friend struct StationAccess;

  // Ends the run with a failure (the first one wins).
  void Fail(platform::Failure failure);
  void Show(const std::vector<Bytes>& lines);
  // A port write; a failure ends the run. Nothing once the run has ended.
  void WritePortLine(int index, std::string_view bytes);
  void WritePortBytes(int index, std::string_view bytes);
  void OpenPort(int index);
  // Makes and attaches the APRS-IS port when the settings name a server; connects later.
  void OpenInternet();
  void EmitInternet(const InternetHappening& happening);
  // The counts of the APRS-IS lines since the last time, to the sinks when any counted.
  void EmitInternetCounts();
  // A link that comes back by itself went down (`detail` says why) or is up again: the one
  // place each is said on the console and acted on.
  void LinkLost(int index, std::string_view detail);
  void LinkBack(int index, std::string_view detail);

  // A frame of the station's own: through the duplicate filter when `filtered`, then the
  // fan-out on every enabled sub-port and TNC link, counted and handed to the sinks.
  // `at`: the wall-clock time its record carries; now when absent.
  // `scope`: where a beacon or report goes, and which one it is.
  void SendOwnFrame(OwnFrameEvent::Origin origin, Bytes frame, bool filtered, int port = -1,
                    const repeater::Identification* identification = nullptr,
                    std::optional<int64_t> at = std::nullopt, OwnFrameScope scope = {});
  // The beacons and telemetry (beacons.cc): scheduled once start-up has sent the startup
  // frame; each due one goes to the links its sendto= names and to APRS-IS.
  void StartBeacons();
  void SendBeacon(size_t index);
  void SendTelemetry(size_t index);
  // One line to APRS-IS, or the reason it was not sent, handed to the sinks.
  void SendInternetLine(InternetLineEvent::Origin origin, int index, const Bytes& line);
  // What carrying out a decision does, whichever way the frame came to be sent.
  struct Effects {
    const std::vector<link::PortWrite>& writes;  // made in order, up to the first failure
    size_t lineCount = 0;                        // the console lines that go with them
    const std::vector<CounterChange>& counts;    // each applied once its writes are made
    // The wall-clock time of the event; read once the writes are made when absent.
    std::optional<int64_t> at;
    // A heard frame's (or an ended hold's) decision, recorded (RecordDecision) once every
    // write is made: `heard` as it came in on link `port`, at the monotonic `nowMillis`.
    const HeardDecision* decision = nullptr;
    const ax25::HeardFrame* heard = nullptr;
    int port = 0;
    int64_t nowMillis = 0;
    // An own frame whose key goes into the duplicate filter, whatever the writes do.
    const Bytes* ownKey = nullptr;
    // A line for the APRS-IS server, sent once the writes are made.
    const Bytes* upload = nullptr;
  };
  // What was carried out, for the event.
  struct Carried {
    int64_t at = 0;
    size_t writesMade = 0;
    size_t linesShown = 0;
    bool uploaded = false;  // the server's link took the upload
  };
  // The one place the station acts: makes the writes, applies the counts, records in the
  // tables, hands the event `emit` builds from what was carried out to every sink, and ends
  // the run when a write failed.
  template <typename EmitEvent>
  void CarryOut(const Effects& effects, EmitEvent emit);
  // Makes one link per entry of the settings' list, each closed until it is opened.
  void MakePorts();
  // The links as the fan-out sees them (letter, mode, sub-port mask), made again whenever a
  // link is opened: its mode is fixed from then on.
  void UpdateTargets();
  // Every sink, the console first, gets the event.
  template <typename Call>
  void Emit(Call call) {
    for (const std::unique_ptr<EventSink>& sink : sinks_) call(*sink);
  }
  // The end of a pass for the sinks: the records they lost meanwhile go to every sink, then
  // they write out, and what they have to say is shown.
  void EndSinkPass();
  SettingsSummary Summary() const;
  void ReportDropped(size_t index, uint64_t count);
  // One byte from a TNC-mode link (see tnc_line.cc).
  void HearTncByte(int index, unsigned char b);
  // The identification of the tick now run; its record carries `unixMillis`, the tick's time.
  void Identify(int64_t unixMillis);
  // Sends (or not, as decided then) every repeat whose viscous hold has ended.
  void EndHolds();
  // At the stop: every repeat still held ends unsent, each with its record and its lines.
  void EndHoldsAtStop();
  void EndHoldAtStop(const repeater::HeldRepeat& held);
  // A held repeat's end as decided, carried out and handed to the sinks.
  void EndHold(const repeater::HeldRepeat& held, const ax25::HeardFrame& heard,
               const HeardDecision& decision, int64_t nowMillis);
  // The monotonic clock in milliseconds, what the protections measure time in.
  int64_t MonotonicMillis() const;
  // What deciding on a frame reads now, at the monotonic `nowMillis`.
  HeardContext DecidingContext(int64_t nowMillis) const;
  // The APRS-IS link as the decisions see it.
  InternetLink InternetState() const;
  // The handler and the tick work of one tick, with the time of day and the wall-clock time
  // of the instant it fell due.
  // `mayIdentify` false: the tick does not identify even on a multiple of B (a later one
  // caught up with it does).
  void TickAt(double timeOfDay, int64_t unixMillis, bool mayIdentify);
  void RunTickWorkAt(int64_t unixMillis, bool mayIdentify);
  // The last tick due by the monotonic instant `now` whose time of day identifies, and that
  // time of day; nothing when none of the ticks due identifies.
  struct CaughtUpIdentification {
    int64_t event = 0;
    double timeOfDay = 0;
  };
  std::optional<CaughtUpIdentification> LastIdentificationDue(int64_t now);
  // The number of the next timer event whose time of day identifies; nothing when none ever
  // does (an interval of 0). Kept from one sleep to the next while the clock maps it the same.
  std::optional<int64_t> NextIdentifyingEvent();

  void RunCommand();
  void DrawCommandRow();
  void ClearCommandRow();
  void WriteCommandRow(const Bytes& text);
  // F10 or a stop request from outside (`signal`): the stop's words, then Stop.
  void StopWithF10(bool signal = false);
  // Between two steps: a due timer event and a stop request from outside.
  bool BetweenSteps();

  platform::Platform& platform_;
  Screen screen_;
  config::ParameterTable parameters_;
  config::StationConfig config_;
  // The decision's stages as config_ switches them on.
  ActiveStages stages_ = ActiveStagesOf(config_);
  // The links, in the order of config_.links; never resized once made, so the pointers in
  // linePorts_ and the masks in targets_ stay good.
  std::vector<link::LinkPort> ports_;
  std::vector<link::FanOutTarget> targets_;
  std::vector<link::LinePort*> linePorts_;
  link::InternetPort* internet_ = nullptr;  // the APRS-IS connection; null: no iGate
  std::unique_ptr<AprsIsPort> internetPort_;  // the station's own, when it made one
  std::string release_ = "dev";
  igate::HeardTable igateHeard_;  // who the iGate heard, and what it sent to RF
  repeater::DuplicateFilter duplicates_;
  repeater::ProtectionState protection_;
  std::array<float, ax25::kSubPorts> counters_{};

  PeriodicTimer timer_;
  // The last look ahead for the identifying event: from which event it looked, that event's
  // time of day then, and what it found.
  struct IdentificationForecast {
    int64_t from = -1;
    double fromTimeOfDay = 0;
    int64_t event = -1;
  } forecast_;
  float tickSecond_ = 0;
  Bytes clockText_;
  bool tickFlag_ = false;

  Bytes commandBuffer_;
  std::vector<std::unique_ptr<EventSink>> sinks_;
  StopEvent::Reason stopReason_ = StopEvent::Reason::kF10;
  bool finished_ = false;
  std::optional<Outcome> outcome_;

  // The beacons' and reports' schedule, beacons first, on the monotonic clock in seconds;
  // empty until start-up is done.
  std::optional<beacon::BeaconSchedule> beaconSchedule_;
  // Per TELEMETRY line: the next sequence number, the reports sent, the figures counted up to
  // the last report and when it was made (monotonic nanoseconds).
  struct TelemetryState {
    int sequence = 0;
    uint64_t reports = 0;
    beacon::ChannelFigures last;
    int64_t lastNanos = 0;
  };
  std::vector<TelemetryState> telemetryState_;
  // The figures each link has seen since start-up, counted from the events (one per link).
  ChannelTally* tally_ = nullptr;  // one of sinks_; null without telemetry
};

}  // namespace skyrelay::app
