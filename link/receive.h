// Receive framing, one byte at a time: KISS frames between FENDs and text lines from TNC-mode
// links, each bounded so that no input can grow memory without end.
#pragma once

#include <cstddef>
#include <optional>

#include "link/link_port.h"
#include "util/bytes.h"

namespace skyrelay::link {

// A frame or line that grows past this many bytes without its FEND or CR is dropped whole:
// an AX.25 frame is at most about 330 bytes, so only a runaway line (a TNC left in text mode
// on a KISS port, noise) gets here, and it must not grow memory without bound.
constexpr size_t kMaxReceiveBuffer = 4096;
// The longest KISS frame the framing hands on, FEND to FEND: the buffer holds the opening
// FEND and 4095 bytes, and the closing FEND completes it. A frame of 4096 bytes or more
// between its FENDs is dropped on receipt.
constexpr size_t kLongestKissFrame = kMaxReceiveBuffer + 1;

// KISS framing of one received byte over port.rxBuffer. Returns the completed frame (FEND,
// contents, FEND) when `b` is a FEND that closes more than 3 buffered bytes; after any FEND the
// buffer is the single FEND. Bytes are never unescaped. Past kMaxReceiveBuffer the buffer is
// dropped and every byte up to the next FEND is skipped; that FEND opens the next frame.
std::optional<Bytes> TakeKissByte(LinkPort& port, unsigned char b);

// TNC line framing of one received byte over port.rxBuffer. Returns the completed line with
// its closing CR when `b` is CR, and clears the buffer; no other byte is interpreted. A line
// that grows past kMaxReceiveBuffer is dropped and skipped up to its CR, which then completes
// nothing (returns nullopt).
std::optional<Bytes> TakeTncByte(LinkPort& port, unsigned char b);

}  // namespace skyrelay::link
