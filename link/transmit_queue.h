// A link's transmit queue: what the serial link does not take at once waits here, bounded, and
// goes out when the link has room, so a link whose far side stops reading never holds up the
// station. Each write is a unit (a frame with its CR, a text line, a batch of echoed bytes)
// that is queued whole or dropped whole and counted: the far side never sees a torn frame.
// A link that is down (a TCP connection being re-made) takes no unit: each is dropped whole
// and counted the same way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string_view>

#include "platform/failure.h"
#include "platform/serial.h"
#include "util/bytes.h"

namespace skyrelay::link {

class TransmitQueue {
 public:
  // 9 KiB: about what a 1200-baud radio channel carries in a minute (150 bytes a second). A
  // TNC cannot put more on the air than its channel carries, whatever the serial rate to it,
  // so a backlog beyond this is a link that has stopped taking data, not a slow one. Every
  // unit the station writes fits in an empty queue whole: the longest are a frame or text
  // line of some 4 KiB and an echo batch of at most 8 KiB (see kMaxDrainBytes).
  static constexpr size_t kDefaultBound = 9 * 1024;

  explicit TransmitQueue(size_t bound = kDefaultBound) : bound_(bound) {}

  // Sends `unit`: first what already waits, then the unit itself as far as the link takes it
  // now, the rest queued. When the queue cannot hold the unit whole, or the link is down, it
  // is dropped whole and counted. Only a real write error is returned; nothing more is
  // written after one.
  std::optional<platform::Failure> Send(platform::SerialLink& link, std::string_view unit);
  // Writes what waits, as far as the link takes it now.
  std::optional<platform::Failure> Flush(platform::SerialLink& link);

  size_t size() const { return queued_.size(); }
  bool empty() const { return queued_.empty(); }
  size_t bound() const { return bound_; }
  // Units dropped in the current episode of drops, not yet reported. On a KISS link each is
  // a frame copy; on a TNC-mode link a monitor text line or a batch of echo.
  uint64_t dropped() const { return dropped_; }
  // The count of an episode that has just ended: units were dropped, and since then the link
  // has taken data again and the queue is down to half the bound. One report per episode.
  std::optional<uint64_t> TakeEndedEpisode();
  // The count of the current episode however it stands (at the stop); 0 when there is none.
  uint64_t TakeOpenEpisode();
  // The link went down: what waits, whole units and the rest of one partly written, is
  // dropped and counted (none of it may go out on the next connection).
  void DropQueued(platform::SerialLink& link);
  // Forgets everything queued and counted (the link is closed).
  void Clear();

 private:
  // Writes from the front of the queue; tells the link whether to wake the wait for room.
  std::optional<platform::Failure> WriteQueued(platform::SerialLink& link);

  size_t bound_;
  Bytes queued_;
  std::deque<size_t> unitEnds_;  // where each queued unit ends, counted from written_
  size_t written_ = 0;           // bytes of the queue written since it was last empty
  uint64_t dropped_ = 0;
  bool tookSinceDrop_ = false;
  bool waitingForRoom_ = false;
};

// The console line that reports an episode of `count` units dropped on port `letter`.
Bytes DroppedFramesLine(char letter, uint64_t count);

}  // namespace skyrelay::link
