// The transmit fan-out: every frame the station sends goes to every link in the station's list,
// each as it takes it: a copy on every enabled KISS sub-port, or a line of monitor text. Planning is pure: it returns the
// writes to make and the console lines; the station makes the writes (MakeWrites), shows the
// lines and adds the counts.
#pragma once

#include <array>
#include <optional>
#include <span>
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
  std::string_view subPortMask;  // PORTA / PORTB: see ax25::TransmitsOn
  Takes takes() const { return TakesOf(mode); }
};

// One write to a link: a KISS copy (a line on a serial link, the frame alone on a network
// stream) or a line of monitor text.
struct PortWrite {
  int port = 0;  // the link's place in the list of targets (and of ports)
  // A KISS copy: the sub-port it goes to (0-15). -1: monitor text for a TNC-mode link.
  int subPort = -1;
  Bytes bytes;
  // How many of the console lines that go with these writes are shown before this write is
  // made; when it fails, the lines from there on are not shown.
  size_t linesBefore = 0;
  char letter = 'A';  // the link's letter, which the records name it by
  bool kissCopy() const { return subPort >= 0; }
};

struct FanOut {
  std::vector<Bytes> lines;        // "OUTA:...", "SERB:..." in order, each after its write
  std::vector<PortWrite> writes;   // in the order they are to be made
};

// Plans `frame` in this order: for each target in turn that takes KISS copies, one copy per
// sub-port p (0-15) its mask enables, each with FEND and command byte p*16 in its first two
// bytes; then for each target in turn that takes monitor text, "SER" text with LF (control
// bytes written out as "<0xnn>" on the link, shown as they are on the console). The text
// names the sub-port of the last KISS copy, or the one handed in.
// With `text` false (a caller that only counts the writes) the console lines and the text
// of the TNC-mode writes are left out: `lines` stays empty and those writes carry no bytes.
FanOut PlanFanOut(std::span<const FanOutTarget> targets, Bytes frame, bool text = true);

// The fan-out's targets for `ports` as they stand (opened or closed), with the sub-port masks
// of their settings `links` (one entry per port, in the same order).
std::vector<FanOutTarget> TargetsOf(std::span<const LinkPort> ports,
                                    std::span<const LinkSettings> links);
// The targets start-up would make of `links` before any port is opened: each link in the mode
// its settings name (PlannedMode).
std::vector<FanOutTarget> PlannedTargets(std::span<const LinkSettings> links);
// `targets` with every link whose letter is not among `letters` closed: a frame planned on
// them goes only to the links named ("A", "B", "AB"), each at its place in the list.
std::vector<FanOutTarget> TargetsNamed(std::span<const FanOutTarget> targets,
                                       std::string_view letters);

struct Written {
  size_t made = 0;                           // writes made, from the first
  std::optional<platform::Failure> failure;  // the write after them, which failed
};

// Makes `writes` in order on ports[write.port] (a KISS copy as a frame, text as a line),
// stopping at the first that fails.
Written MakeWrites(const std::vector<PortWrite>& writes, std::span<LinePort* const> ports);

// How many of `lineCount` lines go on the console once `written` is done: all of them, or
// those before the write that failed.
size_t LinesShown(const std::vector<PortWrite>& writes, size_t lineCount, const Written& written);

// Adds the length of each KISS copy among the first `made` writes (CR not counted) to its
// sub-port's counter, one copy after the other.
void AddCopies(const std::vector<PortWrite>& writes, size_t made,
               std::array<float, ax25::kSubPorts>& counters);

// Adds `amount` to a counter as the station counts: in double, rounded once to single. The
// counters only ever hold whole numbers and the amounts are small, so this rounds exactly as
// a 64-bit significand would.
void AddToCounter(float& counter, double amount);

}  // namespace skyrelay::link
