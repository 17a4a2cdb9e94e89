// Placeholder until the links land.
#include "link/link_port.h"
#include "control/station.h"
namespace skyrelay::link {
void OpenLinkPort(control::Station&, int) {}
void SendKissSetup(control::Station&, int) {}
void WritePortBytes(control::Station&, int, std::string_view) {}
void WritePortLine(control::Station&, int, std::string_view) {}
void ClosePorts(control::Station& st) {
  for (auto& port : st.ports)
    if (port.channel) port.channel->Close();
}
}  // namespace skyrelay::link
