/*
 * Stands in for real serial lines by appending what a link writes to a string that the link and
 * the ports object share. Open refuses a network target whose address fails the check, and
 * otherwise notes the rate and hands out a link; Take moves the bytes out but keeps the same
 * string in place, so links already open go on recording into it.
 */
#include "tools/check/recording_ports.h"

#include "platform/posix/tcp_link.h"

namespace skyrelay::check {

namespace {

class RecordingLink : public platform::SerialLink {
 public:
  RecordingLink(std::shared_ptr<std::string> written, bool network)
      : written_(std::move(written)), network_(network) {}
  platform::ReadResult Read() override { return {}; }
  platform::WriteResult Write(std::string_view bytes) override {
    written_->append(bytes);
    return {bytes.size(), std::nullopt};  // takes everything at once, as an idle line does
  }
  void WaitForRoom(bool) override {}
  void Close() override {}
  bool Network() const override { return network_; }

 private:
  std::shared_ptr<std::string> written_;
  bool network_;
};

}  // namespace

platform::OpenResult RecordingSerialPorts::Open(int comNumber, int baud) {
  const std::string target = linkTarget_ ? linkTarget_(comNumber) : std::string();
  const bool network = platform::posix::IsTcpTarget(target);
  if (network) {
    if (auto failure = platform::posix::TcpAddressFailure(comNumber, target)) {
      platform::OpenResult refused;
      refused.failure = *failure;
      return refused;
    }
  }
  // A second open of the same COM port shares the string of the first, so bytes not yet taken
  // stay; the rate is replaced. A refused open returns before this and records neither.
  auto& written = written_[comNumber];
  if (!written) written = std::make_shared<std::string>();
  bauds_[comNumber] = baud;
  platform::OpenResult result;
  result.link = std::make_unique<RecordingLink>(written, network);
  return result;
}

std::string RecordingSerialPorts::Take(int comNumber) {
  auto it = written_.find(comNumber);
  if (it == written_.end()) return {};
  std::string bytes = std::move(*it->second);
  it->second->clear();
  return bytes;
}

int RecordingSerialPorts::baud(int comNumber) const {
  auto it = bauds_.find(comNumber);
  return it == bauds_.end() ? 0 : it->second;
}

}  // namespace skyrelay::check
