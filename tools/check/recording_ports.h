// Serial ports that open nothing: each "opened" COM port records what would be written to it.
// The check and the dry run open the links through the station's own OpenLinkPort with these,
// so they judge the settings (rate, COM port, mode) by the station's rules without touching a
// device.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/serial.h"

namespace skyrelay::check {

class RecordingSerialPorts : public platform::SerialPorts {
 public:
  // Succeeds for COM 1 and 2 at any rate the station lets through; records the rate.
  platform::OpenResult Open(int comNumber, int baud) override;
  // Everything written to COM `comNumber` since the last Take, then cleared.
  std::string Take(int comNumber);
  // The rate COM `comNumber` was opened at, 0 when it was not opened.
  int baud(int comNumber) const;

 private:
  std::map<int, std::shared_ptr<std::string>> written_;
  std::map<int, int> bauds_;
};

}  // namespace skyrelay::check
