// The event log as a sink: every event becomes one JSON line (event_json.h) appended to a
// file. Records wait in a bounded queue and are written once a tick (or when a batch has
// gathered, and at the stop) without waiting; when the queue is full whole records are
// dropped and counted. A failing file is
// said once per episode on the console; once records flow again the loss is written as an
// "events_lost" record and said on the console. Every record lost, and those the file has
// not taken by the stop, is handed on for the metrics; the stop record and a console line
// at the stop say how many the run lost. The path is checked once a tick, so a rotated or
// removed file is followed by a new one.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/event_sink.h"
#include "platform/append_file.h"
#include "util/bytes.h"

namespace skyrelay::app {

class EventLog : public EventSink {
 public:
  // 256 KiB: over a thousand records, minutes of a busy channel on both ports.
  static constexpr size_t kDefaultBound = 256 * 1024;
  // How soon an idle station comes back for records the file did not take: about a tick.
  static constexpr int64_t kRetryNanos = 1'000'000'000;
  // Queued bytes that are written at the end of a pass without waiting for the tick: some 30
  // records, so a busy channel costs one write for many frames and never nears the bound.
  static constexpr size_t kWriteBatch = 16 * 1024;

  // `release` goes into the start record.
  EventLog(std::unique_ptr<platform::AppendFile> file, Bytes release,
           size_t bound = kDefaultBound);

  void StartedUp(const StartUpEvent& event) override;
  void FrameHeard(const FrameHeardEvent& event) override;
  void HoldEnded(const FrameHeardEvent& event) override;
  void OwnFrameSent(const OwnFrameEvent& event) override;
  void InternetPacket(const InternetPacketEvent& event) override;
  void FramesDropped(const FramesDroppedEvent& event) override;
  void ConsoleLinesLost(const ConsoleLinesLostEvent& event) override;
  void LinkChanged(const LinkEvent& event) override;
  void InternetChanged(const InternetEvent& event) override;
  void Stopped(const StopEvent& event) override;
  void InternetLineSent(const InternetLineEvent& event) override;

  void EndOfPass(UnixMillis now, int64_t monotonicNanos) override;
  void Tick(UnixMillis now) override;
  // Records the file has not taken yet are tried again within a second.
  std::optional<int64_t> WakeDeadline(int64_t monotonicNanos) const override;
  void Reopen() override;
  std::vector<Bytes> TakeNotes() override;
  uint64_t TakeLostRecords() override;

  // Records dropped in the current episode, not yet written as lost.
  uint64_t lost() const { return lost_; }
  // Records of this run lost so far.
  uint64_t runLost() const { return runLost_; }
  size_t queued() const { return queued_.size(); }

 private:
  void Add(Bytes record);
  // One record dropped: counted for the events_lost record and as lost.
  void Drop();
  void Lose(uint64_t records);
  void AddInPlace(void (*append)(Bytes&, const FrameHeardEvent&), const FrameHeardEvent& event);
  void Write(UnixMillis now);
  void OpenAgain();
  void Failing(const platform::Failure& failure);

  std::unique_ptr<platform::AppendFile> file_;
  Bytes release_;
  size_t bound_;
  Bytes queued_;         // whole records; the first may be partly written
  uint64_t lost_ = 0;    // records dropped and not yet in an events_lost record
  uint64_t lostWritten_ = 0;  // records of losses written since the last recovery note
  uint64_t runLost_ = 0;      // records of this run lost
  uint64_t untaken_ = 0;      // records lost since TakeLostRecords
  bool failing_ = false; // the file fails (or is gone); said once
  bool headPartial_ = false;  // the first queued record has been written in part
  std::vector<Bytes> notes_;
};

// The console lines of the event log about itself.
Bytes EventLogFailingNote(const platform::Failure& failure);
Bytes EventLogRecoveredNote(uint64_t lost);
// At the stop, when the run lost records: "EVENT LOG: 3 EVENT RECORDS LOST".
Bytes EventLogLostNote(uint64_t lost);

}  // namespace skyrelay::app
