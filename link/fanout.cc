#include "link/fanout.h"

#include "ax25/address.h"
#include "ax25/frame_layout.h"
#include "ax25/monitor.h"
#include "util/console_text.h"

namespace skyrelay::link {

namespace {

void PlanKissCopies(int port, const FanOutTarget& target, Bytes& frame, bool text, FanOut& out) {
  const Bytes prefix = text ? Bytes(text::kKissCopy) + target.letter + ":" : Bytes();
  for (int p = 0; p < ax25::kSubPorts; ++p) {
    if (!ax25::TransmitsOn(target.subPortMask, p)) continue;
    // Each copy is the frame as handed in with only its FEND and command byte replaced, so
    // the copies never build on one another.
    if (frame.size() >= 1) frame[0] = ax25::kFend;
    if (frame.size() >= 2) frame[1] = static_cast<char>(p * 16);
    out.writes.push_back(PortWrite{port, p, frame, out.lines.size(), target.letter});
    if (text) {
      Bytes& line = out.lines.emplace_back(prefix);
      ax25::AppendMonitorText(line, frame);
    }
  }
}

// The console shows the text as it is (the screen draws every byte as a glyph); the link
// gets it with the bytes a terminal or TNC would act on written out.
void PlanText(int port, const FanOutTarget& target, const Bytes& frame, bool shown, FanOut& out) {
  if (!shown) {
    out.writes.push_back(PortWrite{port, -1, Bytes(), 0, target.letter});
    return;
  }
  Bytes& shownLine = out.lines.emplace_back(Bytes(text::kTextCopy) + target.letter + ":");
  const size_t from = shownLine.size();
  ax25::AppendMonitorText(shownLine, frame);
  Bytes line = ax25::TncSafeText(std::string_view(shownLine).substr(from));
  line.push_back('\x0A');
  out.writes.push_back(PortWrite{port, -1, std::move(line), out.lines.size() - 1, target.letter});
}

}  // namespace

FanOut PlanFanOut(std::span<const FanOutTarget> targets, Bytes frame, bool text) {
  FanOut out;
  out.writes.reserve(4);  // room for the usual few copies at once
  if (text) out.lines.reserve(4);
  Bytes& copy = frame;  // rewritten in place: each copy only differs in its first two bytes
  // Every KISS copy goes before any text, so the text names the last copy's sub-port.
  for (size_t port = 0; port < targets.size(); ++port) {
    if (targets[port].takes() == Takes::kKissCopies) {
      PlanKissCopies(static_cast<int>(port), targets[port], copy, text, out);
    }
  }
  for (size_t port = 0; port < targets.size(); ++port) {
    if (targets[port].takes() == Takes::kMonitorText) {
      PlanText(static_cast<int>(port), targets[port], copy, text, out);
    }
  }
  return out;
}

Written MakeWrites(const std::vector<PortWrite>& writes, std::span<LinePort* const> ports) {
  Written written;
  for (const PortWrite& write : writes) {
    LinePort& port = *ports[write.port];
    // A KISS copy goes out as a frame (a line on a serial link, the frame alone on a network
    // stream); monitor text as a line.
    written.failure = write.kissCopy() ? port.WriteFrame(write.bytes) : port.WriteLine(write.bytes);
    if (written.failure) return written;
    ++written.made;
  }
  return written;
}

size_t LinesShown(const std::vector<PortWrite>& writes, size_t lineCount, const Written& written) {
  if (!written.failure || written.made >= writes.size()) return lineCount;
  return writes[written.made].linesBefore;
}

void AddToCounter(float& counter, double amount) {
  counter = static_cast<float>(static_cast<double>(counter) + amount);
}

void AddCopies(const std::vector<PortWrite>& writes, size_t made,
               std::array<float, ax25::kSubPorts>& counters) {
  for (size_t i = 0; i < made && i < writes.size(); ++i) {
    if (writes[i].kissCopy()) {
      AddToCounter(counters[writes[i].subPort], static_cast<double>(writes[i].bytes.size()));
    }
  }
}

std::vector<FanOutTarget> TargetsOf(std::span<const LinkPort> ports,
                                    std::span<const LinkSettings> links) {
  std::vector<FanOutTarget> targets;
  targets.reserve(ports.size());
  for (size_t i = 0; i < ports.size() && i < links.size(); ++i) {
    targets.push_back({ports[i].letter(), ports[i].mode(), links[i].subPortMask});
  }
  return targets;
}

std::vector<FanOutTarget> PlannedTargets(std::span<const LinkSettings> links) {
  std::vector<FanOutTarget> targets;
  targets.reserve(links.size());
  for (const LinkSettings& link : links) {
    targets.push_back({link.letter, PlannedMode(link), link.subPortMask});
  }
  return targets;
}

std::vector<FanOutTarget> TargetsNamed(std::span<const FanOutTarget> targets,
                                       std::string_view letters) {
  std::vector<FanOutTarget> named(targets.begin(), targets.end());
  for (FanOutTarget& target : named) {
    if (letters.find(target.letter) == std::string_view::npos) target.mode = LinkMode::kClosed;
  }
  return named;
}

}  // namespace skyrelay::link
