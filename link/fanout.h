// The transmit fan-out: every frame the station sends goes to every enabled KISS sub-port of
// both links and, as monitor text, to every TNC-mode link. It writes only through LinePort and
// returns what it did; the station shows the lines and adds the counts.
#pragma once

#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include "ax25/frame_layout.h"
#include "link/link_port.h"
#include "platform/failure.h"
#include "util/bytes.h"

namespace skyrelay::link {

// One link as the fan-out sees it.
struct FanOutTarget {
  char letter = 'A';
  LinkMode mode = LinkMode::kClosed;
  std::string_view subPortMask;  // PORTA / PORTB: a character above "1" at p+1 sends on sub-port p
  LinePort* port = nullptr;
};

struct KissCopy {
  int subPort = 0;
  size_t length = 0;  // bytes of the copy, CR not counted
};

struct FanOut {
  std::vector<Bytes> lines;      // "OUTA:...", "SERB:..." in the order written
  std::vector<KissCopy> copies;  // every KISS copy written, in order
  std::optional<platform::Failure> failure;  // the write that failed; nothing after it ran
};

// Sends `frame` in this order: port A KISS, one copy per sub-port p (0-15) whose mask
// character p+1 is above "1", each with FEND and command byte p*16 in its first two bytes;
// port B KISS the same; then "SER" text to port A TNC and port B TNC, with LF (control bytes
// written out as "<0xnn>" on the link, shown as they are on the console). The text names the
// sub-port of the last KISS copy written, or the one handed in.
FanOut FanOutFrame(const std::array<FanOutTarget, 2>& targets, Bytes frame);

// Adds each copy's length to its sub-port's counter, one copy after the other.
void AddCopies(const FanOut& out, std::array<float, ax25::kSubPorts>& counters);

}  // namespace skyrelay::link
