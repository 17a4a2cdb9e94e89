#include "link/link_port.h"

#include "ax25/frame_layout.h"
#include "util/escape.h"
#include "util/console_text.h"
#include "util/failure_text.h"

namespace skyrelay::link {

namespace {
constexpr int kRates[] = {75, 110, 150, 300, 600, 1200, 1800, 2400, 4800, 9600, 19200};
}  // namespace

void LinkPort::Attach(std::unique_ptr<platform::SerialLink> channel, int comNumber,
                      LinkMode mode) {
  channel_ = std::move(channel);
  comNumber_ = comNumber;
  mode_ = mode;
  rxBuffer.clear();
  discarding = false;
}

std::optional<platform::Failure> LinkPort::WriteBytes(std::string_view bytes) {
  if (mode_ == LinkMode::kClosed || !channel_) return std::nullopt;
  if (echo_.empty()) return queue_.Send(*channel_, bytes);
  // The held echo leads: what the far side typed comes back before anything answers it.
  Bytes unit = std::move(echo_);
  echo_.clear();
  unit.append(bytes);
  return queue_.Send(*channel_, unit);
}

std::optional<platform::Failure> LinkPort::WriteLine(std::string_view bytes) {
  // One write of the bytes and their CR, so the line end never strays from its line.
  Bytes line(bytes);
  line.push_back(kCr);
  return WriteBytes(line);
}

std::optional<platform::Failure> LinkPort::WriteFrame(std::string_view frame) {
  if (channel_ && channel_->Network()) return WriteBytes(frame);
  return WriteLine(frame);
}

std::optional<platform::Failure> LinkPort::Echo(unsigned char b) {
  if (mode_ == LinkMode::kClosed || !channel_) return std::nullopt;
  echo_.push_back(static_cast<char>(b));
  if (echo_.size() >= kMaxDrainBytes) return FlushEcho();
  return std::nullopt;
}

std::optional<platform::Failure> LinkPort::FlushEcho() {
  if (echo_.empty()) return std::nullopt;
  return WriteBytes({});
}

std::optional<platform::Failure> LinkPort::Flush() {
  if (mode_ == LinkMode::kClosed || !channel_) return std::nullopt;
  return queue_.Flush(*channel_);
}

platform::ReadResult LinkPort::Read() {
  if (mode_ == LinkMode::kClosed || !channel_) return {};
  return channel_->Read();
}

void LinkPort::Close() {
  if (channel_) channel_->Close();
  channel_.reset();
  queue_.Clear();
  echo_.clear();
}

void LinkPort::Lost() {
  rxBuffer.clear();
  discarding = false;
  echo_.clear();
  if (channel_) queue_.DropQueued(*channel_);
}

int BaudRate(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  if (text.empty()) return 300;
  // Digits only. Leading zeros do not change the number, however many there are; past them,
  // more digits than the longest rate has cannot be a rate and are refused before the value
  // could overflow.
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
  }
  while (text.size() > 1 && text.front() == '0') text.remove_prefix(1);
  if (text.size() > 5) return 0;
  int value = 0;
  for (char c : text) value = value * 10 + (c - '0');
  for (int rate : kRates) {
    if (rate == value) return rate;
  }
  return 0;
}

LinkMode PlannedMode(const LinkSettings& settings) {
  if (settings.comPort != "1" && settings.comPort != "2") return LinkMode::kClosed;
  return settings.mode == kTncModeValue ? LinkMode::kTnc : LinkMode::kKiss;
}

OpenedLink OpenLinkPort(LinkPort& port, std::span<const LinkPort> ports,
                        const LinkSettings& settings, platform::SerialPorts& serial) {
  const Bytes& com = settings.comPort;
  if (com != "1" && com != "2") return {};
  int comNumber = com[0] - '0';

  for (const LinkPort& other : ports) {
    if (&other == &port || !other.open() || other.comNumber() != comNumber) continue;
    return {{}, platform::Failure{text::kFileAlreadyOpen, "COM" + com +
                                                            " is already open for port " +
                                                            other.letter()},
            std::nullopt};
  }

  int baud = BaudRate(settings.baud);
  if (baud == 0) {
    return {{}, platform::Failure{text::kBadFileName, settings.baudName + " " +
                                                       util::Excerpt(settings.baud) +
                                                       " is not a serial rate (75 to 19200)"},
            std::nullopt};
  }

  platform::OpenResult opened = serial.Open(comNumber, baud);
  if (!opened.link) {
    platform::Failure failure = opened.failure;
    if (failure.message.empty()) failure.message = text::kDeviceUnavailable;
    if (failure.detail.empty()) failure.detail = "COM" + com;
    return {{}, std::move(failure), std::nullopt};
  }
  bool tnc = PlannedMode(settings) == LinkMode::kTnc;
  port.Attach(std::move(opened.link), comNumber, tnc ? LinkMode::kTnc : LinkMode::kKiss);
  OpenedLink result{text::kComPort + com + (tnc ? text::kOpenedTnc : text::kOpenedKiss),
                    {}, std::nullopt};
  if (!port.up()) result.down = opened.down;
  return result;
}

std::optional<platform::Failure> SendKissSetup(LinePort& port) {
  for (std::string_view frame : ax25::kKissSetupFrames) {
    if (auto failure = port.WriteFrame(frame)) return failure;
  }
  return std::nullopt;
}

Bytes LinkLostLine(char letter, std::string_view detail) {
  return Bytes(kLinkLineStart) + letter + ": LINK LOST, RECONNECTING: " + Bytes(detail);
}

Bytes LinkBackLine(char letter, std::string_view detail) {
  return Bytes(kLinkLineStart) + letter + ": LINK BACK: " + Bytes(detail);
}

}  // namespace skyrelay::link
