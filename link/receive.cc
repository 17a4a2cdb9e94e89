#include "link/receive.h"

#include "ax25/address.h"
#include "app/station.h"
#include "link/fanout.h"
#include "link/link_port.h"
#include "repeater/intake.h"

namespace skyrelay::link {

namespace {

const Bytes kLf("\x0A");

// A frame of at most 3 bytes (at most one byte between two FENDs) completes nothing.
constexpr size_t kShortestFrame = 4;

// Appends a byte that does not end the frame or line. A buffer already at its bound is
// dropped and every further byte is skipped until the next terminator, which ends the skip.
void AppendBounded(LinkPort& port, unsigned char b) {
  if (port.discarding) return;
  if (port.rxBuffer.size() >= kMaxReceiveBuffer) {
    port.rxBuffer.clear();
    port.discarding = true;
    return;
  }
  port.rxBuffer.push_back(static_cast<char>(b));
}

// Takes the terminator `b`: returns the buffer with it appended, or nothing when the bytes
// before it were being skipped. Either way the buffer is empty and the skip over.
std::optional<Bytes> Complete(LinkPort& port, unsigned char b) {
  std::optional<Bytes> done;
  if (!port.discarding) {
    port.rxBuffer.push_back(static_cast<char>(b));
    done = std::move(port.rxBuffer);
  }
  port.discarding = false;
  port.rxBuffer.clear();
  return done;
}

void DrainKissByte(app::Station& st, int index, unsigned char b) {
  if (std::optional<Bytes> frame = TakeKissByte(st.ports[index], b)) {
    // The intake and everything it sends runs to its end before the next byte is taken.
    repeater::IntakeFrame(st, *frame);
  }
}

void DrainTncByte(app::Station& st, int index, unsigned char b) {
  // Every byte goes straight back, the CR included; the line end then follows as LF CR.
  WritePortBytes(st, index, Bytes(1, static_cast<char>(b)));
  if (st.Ended()) return;
  bool lineEnd = b == kCr;
  std::optional<Bytes> line = TakeTncByte(st.ports[index], b);
  if (!lineEnd) return;
  WritePortLine(st, index, kLf);
  if (st.Ended() || !line) return;
  // The station's own UI frame: its header, the whole line with its CR, FEND. Lines skip the
  // duplicate check: the operator means every line typed.
  st.workFrame = st.uiHeader + *line;
  st.workFrame.push_back(ax25::kFend);
  FanOutFrame(st);
}

}  // namespace

std::optional<Bytes> TakeKissByte(LinkPort& port, unsigned char b) {
  if (static_cast<char>(b) != ax25::kFend) {
    AppendBounded(port, b);
    return std::nullopt;
  }
  std::optional<Bytes> frame = Complete(port, b);
  if (frame && frame->size() < kShortestFrame) frame.reset();
  // The closing FEND of one frame is the opening FEND of the next.
  port.rxBuffer.assign(1, ax25::kFend);
  return frame;
}

std::optional<Bytes> TakeTncByte(LinkPort& port, unsigned char b) {
  if (b != kCr) {
    AppendBounded(port, b);
    return std::nullopt;
  }
  return Complete(port, b);
}

void DrainPort(app::Station& st, int index) {
  LinkPort& port = st.ports[index];
  while (!st.Ended() && port.mode != LinkMode::kClosed && port.channel) {
    platform::ReadResult r = port.channel->Read();
    if (r.status == platform::ReadResult::Status::kNone) return;
    if (r.status == platform::ReadResult::Status::kError) {
      platform::Failure failure = r.failure;
      if (failure.message.empty()) failure.message = "Device I/O error";
      st.Fail(std::move(failure));
      return;
    }
    if (port.mode == LinkMode::kKiss) {
      DrainKissByte(st, index, r.byte);
    } else {
      DrainTncByte(st, index, r.byte);
    }
    if (st.Ended()) return;
    // Between two bytes: the timer may run; a stop request is handled by the main loop.
    app::ServiceTimer(st);
    if (st.platform.events.StopRequested()) return;
  }
}

}  // namespace skyrelay::link
