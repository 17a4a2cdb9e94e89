#include "link/receive.h"

#include "ax25/address.h"

namespace skyrelay::link {

namespace {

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

}  // namespace skyrelay::link
