#include "app/event_log.h"

#include <algorithm>
#include <utility>

#include "app/event_json.h"

namespace skyrelay::app {

Bytes EventLogFailingNote(const platform::Failure& failure) {
  Bytes note = "EVENT LOG: ";
  note += failure.detail;
  note += ": ";
  note += failure.message;
  note += "; EVENTS ARE DROPPED UNTIL IT WORKS AGAIN";
  return note;
}

Bytes EventLogRecoveredNote(uint64_t lost) {
  Bytes note = "EVENT LOG: WRITING AGAIN, ";
  note += std::to_string(lost);
  note += lost == 1 ? " EVENT LOST" : " EVENTS LOST";
  return note;
}

Bytes EventLogLostNote(uint64_t lost) {
  Bytes note = "EVENT LOG: ";
  note += std::to_string(lost);
  note += lost == 1 ? " EVENT RECORD LOST" : " EVENT RECORDS LOST";
  return note;
}

EventLog::EventLog(std::unique_ptr<platform::AppendFile> file, Bytes release, size_t bound)
    : file_(std::move(file)), release_(std::move(release)), bound_(bound) {}

void EventLog::Add(Bytes record) {
  // Once records are being dropped, the queue takes new ones only after it has drained: the
  // record of the loss goes in first, so the log says where records are missing.
  if (lost_ > 0 || queued_.size() + record.size() > bound_) return Drop();
  queued_ += record;
}

void EventLog::Drop() {
  ++lost_;
  Lose(1);
}

void EventLog::Lose(uint64_t records) {
  runLost_ += records;
  untaken_ += records;
}

void EventLog::AddInPlace(void (*append)(Bytes&, const FrameHeardEvent&),
                          const FrameHeardEvent& event) {
  // The record of a heard frame, the one written for every frame, is built at the end of the
  // queue itself and taken back off when it does not fit: the same rule as Add without a
  // string of its own to allocate, fill, copy and free.
  if (lost_ > 0) return Drop();
  const size_t before = queued_.size();
  append(queued_, event);
  if (queued_.size() > bound_) {
    queued_.resize(before);
    Drop();
  }
}

void EventLog::Failing(const platform::Failure& failure) {
  if (failing_) return;
  failing_ = true;
  notes_.push_back(EventLogFailingNote(failure));
}

void EventLog::Write(UnixMillis now) {
  bool wrote = false;
  for (;;) {
    if (queued_.empty()) {
      if (lost_ == 0) break;
      // Everything before the gap is out: the record of the loss stands in the gap.
      queued_ = EventsLostRecord(now, lost_);
      lostWritten_ += lost_;
      lost_ = 0;
    }
    platform::WriteResult r = file_->Write(queued_);
    if (r.failure) return Failing(*r.failure);
    if (r.taken == 0) return;  // a reader that does not read now: the rest waits
    headPartial_ = queued_[r.taken - 1] != '\n';
    queued_.erase(0, r.taken);
    wrote = true;
  }
  // The queue is out and with it any record of a loss: the file works again (an empty
  // queue alone proves nothing about a file that failed).
  if (wrote && (failing_ || lostWritten_ > 0)) {
    notes_.push_back(EventLogRecoveredNote(lostWritten_));
    lostWritten_ = 0;
    failing_ = false;
  }
}

void EventLog::OpenAgain() {
  // The rest of a record partly written to the old file would start the new one torn: it is
  // counted as lost instead. Records never hold a raw LF, so the first LF ends it.
  if (headPartial_) {
    size_t end = queued_.find('\n');
    queued_.erase(0, end == Bytes::npos ? Bytes::npos : end + 1);
    headPartial_ = false;
    Drop();
  }
  if (std::optional<platform::Failure> failure = file_->Reopen()) Failing(*failure);
}

void EventLog::StartedUp(const StartUpEvent& event) { Add(StartRecord(event, release_)); }
void EventLog::FrameHeard(const FrameHeardEvent& event) {
  AddInPlace(AppendHeardRecord, event);
}
void EventLog::HoldEnded(const FrameHeardEvent& event) {
  AddInPlace(AppendHoldEndedRecord, event);
}
void EventLog::OwnFrameSent(const OwnFrameEvent& event) { Add(OwnFrameRecord(event)); }
void EventLog::InternetPacket(const InternetPacketEvent& event) {
  // Most of what a server sends is no message: those are counted, not recorded, or they
  // would bury the station's own story.
  if (event.decision.reason == igate::Reason::kNotMessage) return;
  Add(InternetPacketRecord(event));
}
void EventLog::FramesDropped(const FramesDroppedEvent& event) { Add(DroppedRecord(event)); }
void EventLog::InternetLineSent(const InternetLineEvent& event) {
  Add(InternetLineRecord(event));
}
void EventLog::ConsoleLinesLost(const ConsoleLinesLostEvent& event) {
  Add(ConsoleLostRecord(event));
}
void EventLog::LinkChanged(const LinkEvent& event) { Add(LinkRecord(event)); }
void EventLog::InternetChanged(const InternetEvent& event) { Add(InternetRecord(event)); }
void EventLog::Stopped(const StopEvent& event) {
  // The run's last records go out now: what waits first, and with it the record of a loss,
  // so that the stop record can follow it and say how many records the run lost.
  Write(event.at);
  Add(StopRecord(event, runLost_));
  Write(event.at);
  // What the file has not taken by now is lost with the run, the stop record too: every
  // queued record ends in its LF, one partly written included.
  Lose(static_cast<uint64_t>(std::count(queued_.begin(), queued_.end(), '\n')));
  queued_.clear();
  headPartial_ = false;
  lost_ = 0;
  if (runLost_ > 0) notes_.push_back(EventLogLostNote(runLost_));
}

void EventLog::EndOfPass(UnixMillis now, int64_t) {
  // Records go out once a tick, or sooner when a busy channel has filled a batch: one write
  // for many records. A failing file is tried again once a tick only.
  if (!failing_ && queued_.size() >= kWriteBatch) Write(now);
}

void EventLog::Tick(UnixMillis now) {
  // A rotated, removed or never reopened file: the path gets a file of its own again. A
  // record partly written to the old file is finished there first when it still takes it.
  if (file_->Moved()) {
    Write(now);
    OpenAgain();
  }
  Write(now);
}

std::optional<int64_t> EventLog::WakeDeadline(int64_t monotonicNanos) const {
  if (queued_.empty()) return std::nullopt;
  return monotonicNanos + kRetryNanos;
}

void EventLog::Reopen() { OpenAgain(); }

std::vector<Bytes> EventLog::TakeNotes() { return std::exchange(notes_, {}); }

uint64_t EventLog::TakeLostRecords() { return std::exchange(untaken_, 0); }

}  // namespace skyrelay::app
