/*
 * Writes units to a serial link in order and holds back what the link does not take yet. Send and
 * Flush share WriteQueued, which does the writing and keeps the unit ends and the wait for room in
 * step. Drops add up in an episode, which ends once the link has taken data since the last drop
 * and the queue is at most half full.
 */
#include "link/transmit_queue.h"

#include <string>

namespace skyrelay::link {

std::optional<platform::Failure> TransmitQueue::WriteQueued(platform::SerialLink& link) {
  std::optional<platform::Failure> failure;
  if (!queued_.empty() && link.Up()) {
    platform::WriteResult r = link.Write(queued_);
    if (r.taken > 0) {
      queued_.erase(0, r.taken);
      // Counts erased bytes too, to match unitEnds_: with ends at 3 and 5 and one byte taken, both
      // units still count as queued.
      written_ += r.taken;
      while (!unitEnds_.empty() && unitEnds_.front() <= written_) unitEnds_.pop_front();
      if (queued_.empty()) written_ = 0;
      if (dropped_ > 0) tookSinceDrop_ = true;
    }
    failure = std::move(r.failure);
  }
  bool wanted = !queued_.empty() && !failure && link.Up();
  if (wanted != waitingForRoom_) {
    link.WaitForRoom(wanted);
    waitingForRoom_ = wanted;
  }
  return failure;
}

std::optional<platform::Failure> TransmitQueue::Flush(platform::SerialLink& link) {
  return WriteQueued(link);
}

std::optional<platform::Failure> TransmitQueue::Send(platform::SerialLink& link,
                                                     std::string_view unit) {
  // What waits goes first: it makes room, and the bytes leave in the order they were sent.
  if (auto failure = WriteQueued(link)) return failure;
  if (unit.empty()) return std::nullopt;
  if (queued_.size() + unit.size() > bound_ || !link.Up()) {
    ++dropped_;
    // Data taken before this drop no longer counts towards ending the episode.
    tookSinceDrop_ = false;
    return std::nullopt;
  }
  queued_.append(unit);
  unitEnds_.push_back(written_ + queued_.size());
  // One write for the unit when nothing waited before it, as on a link that keeps up.
  return WriteQueued(link);
}

std::optional<uint64_t> TransmitQueue::TakeEndedEpisode() {
  // With a bound of 8, five waiting bytes keep the episode open and four let it end.
  if (dropped_ == 0 || !tookSinceDrop_ || queued_.size() > bound_ / 2) return std::nullopt;
  return TakeOpenEpisode();
}

uint64_t TransmitQueue::TakeOpenEpisode() {
  uint64_t count = dropped_;
  dropped_ = 0;
  tookSinceDrop_ = false;
  return count;
}

void TransmitQueue::DropQueued(platform::SerialLink& link) {
  // A partly written unit still has its end listed, so it counts as dropped.
  if (!unitEnds_.empty()) {
    dropped_ += unitEnds_.size();
    tookSinceDrop_ = false;
  }
  queued_.clear();
  unitEnds_.clear();
  written_ = 0;
  if (waitingForRoom_) link.WaitForRoom(false);
  waitingForRoom_ = false;
}

void TransmitQueue::Clear() {
  queued_.clear();
  unitEnds_.clear();
  written_ = 0;
  dropped_ = 0;
  tookSinceDrop_ = false;
  waitingForRoom_ = false;
}

Bytes DroppedFramesLine(char letter, uint64_t count) {
  // Starting from Bytes makes `+ letter` append a character; on a plain literal it would move the
  // pointer.
  return Bytes("PORT ") + letter + ": " + std::to_string(count) +
         (count == 1 ? " FRAME DROPPED" : " FRAMES DROPPED") + ", LINK NOT TAKING DATA";
}

}  // namespace skyrelay::link
