#include "link/fanout.h"

#include "ax25/address.h"
#include "ax25/frame_layout.h"
#include "ax25/monitor.h"

namespace skyrelay::link {

namespace {

// False once a write has failed.
bool SendKissCopies(const FanOutTarget& target, Bytes& frame, FanOut& out) {
  const std::string_view mask = target.subPortMask;
  const Bytes prefix = Bytes("OUT") + target.letter + ":";
  for (int p = 0; p < ax25::kSubPorts; ++p) {
    // Only a byte above "1" sends ("2" to "9", letters, ...); "0", "1" (a sub-port that is
    // reported in the identification but never transmitted on), blanks and an absent
    // character do not.
    if (!Has(mask, p + 1) || At(mask, p + 1) <= '1') continue;
    // Each copy is the frame as handed in with only its FEND and command byte replaced, so
    // the copies never build on one another.
    if (frame.size() >= 1) frame[0] = ax25::kFend;
    if (frame.size() >= 2) frame[1] = static_cast<char>(p * 16);
    if ((out.failure = target.port->WriteFrame(frame))) return false;
    out.lines.push_back(prefix + ax25::FormatMonitorText(frame));
    out.copies.push_back(KissCopy{p, frame.size()});
  }
  return true;
}

// The console shows the text as it is (the screen draws every byte as a glyph); the link
// gets it with the bytes a terminal or TNC would act on written out.
bool SendText(const FanOutTarget& target, const Bytes& frame, FanOut& out) {
  const Bytes text = ax25::FormatMonitorText(frame);
  out.lines.push_back(Bytes("SER") + target.letter + ":" + text);
  Bytes line = ax25::TncSafeText(text);
  line.push_back('\x0A');
  return !(out.failure = target.port->WriteLine(line));
}

}  // namespace

FanOut FanOutFrame(const std::array<FanOutTarget, 2>& targets, Bytes frame) {
  FanOut out;
  Bytes& copy = frame;  // rewritten in place: each copy only differs in its first two bytes
  for (const FanOutTarget& target : targets) {
    if (target.mode == LinkMode::kKiss && !SendKissCopies(target, copy, out)) return out;
  }
  for (const FanOutTarget& target : targets) {
    if (target.mode == LinkMode::kTnc && !SendText(target, copy, out)) return out;
  }
  return out;
}

void AddCopies(const FanOut& out, std::array<float, ax25::kSubPorts>& counters) {
  for (const KissCopy& copy : out.copies) {
    // The counters only ever hold whole numbers and lengths are small, so the sum in double
    // rounds to single exactly as it would with a 64-bit significand.
    float& counter = counters[copy.subPort];
    counter = static_cast<float>(static_cast<double>(counter) + static_cast<double>(copy.length));
  }
}

}  // namespace skyrelay::link
