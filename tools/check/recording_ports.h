// Serial ports that open nothing: each "opened" COM port records what would be written to it.
// The check and the dry run open the links through the station's own OpenLinkPort with these,
// so they judge the settings (rate, COM port, mode) by the station's rules without touching a
// device. A COM port whose link names a KISS TCP server is a network stream, as for the
// station, and an address the station could not use fails its open the same way; nothing is
// resolved or connected.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/serial.h"

namespace skyrelay::check {

class RecordingSerialPorts : public platform::SerialPorts {
 public:
  // `linkTarget`: the text of COM n's link in the station's directory (empty when it is no
  // link); none: every COM port is a serial line.
  explicit RecordingSerialPorts(std::function<std::string(int comNumber)> linkTarget = {})
      : linkTarget_(std::move(linkTarget)) {}
  // Succeeds for COM 1 and 2 at any rate the station lets through; records the rate.
  platform::OpenResult Open(int comNumber, int baud) override;
  // Everything written to COM `comNumber` since the last Take, then cleared.
  std::string Take(int comNumber);
  // The rate COM `comNumber` was opened at, 0 when it was not opened.
  int baud(int comNumber) const;

 private:
  std::map<int, std::shared_ptr<std::string>> written_;
  std::map<int, int> bauds_;
  std::function<std::string(int)> linkTarget_;
};

}  // namespace skyrelay::check
