// Arbitrary bytes as a frame heard on RF, judged for the internet: the iGate stays inside the
// frame, gives a line or a reason and never both, and a line it gives is one APRS-IS line
// (no CR or LF, within the length a server takes) that reads back as a packet whose path
// ends with the q construct and the iGate's call. The heard-station table takes the frame too,
// and the station's gate decision on it is that line, or that reason, or the link's.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "app/gate.h"
#include "ax25/heard_frame.h"
#include "config/station_config.h"
#include "igate/heard_table.h"
#include "igate/rf_to_is.h"
#include "igate/server_line.h"

using namespace skyrelay;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exact-size heap copy, so any read past the end is caught.
  std::vector<char> bytes(data, data + size);
  std::string_view frame(bytes.data(), bytes.size());

  for (bool transmits : {true, false}) {
    igate::Upload upload = igate::GateToInternet(frame, "N0CALL-10", transmits);
    if (igate::ReasonWord(upload.reason) == "unknown") std::abort();
    if (upload.reason != igate::Reason::kGated) {
      if (!upload.line.empty()) std::abort();
      continue;
    }
    const Bytes& line = upload.line;
    if (line.empty() || line.size() > igate::kMaxLineLength) std::abort();
    if (line.find_first_of("\r\n") != Bytes::npos) std::abort();
    size_t colon = line.find(':');
    std::string_view head = std::string_view(line).substr(0, colon);
    if (!head.ends_with(transmits ? ",qAR,N0CALL-10" : ",qAO,N0CALL-10")) std::abort();

    igate::ServerLine parsed = igate::ParseServerLine(line);
    if (parsed.kind != igate::Reason::kPacket) std::abort();
    const auto& path = parsed.packet.path;
    if (path.size() < 2 || path[path.size() - 1] != "N0CALL-10") std::abort();
    if (path[path.size() - 2] != (transmits ? "qAR" : "qAO")) std::abort();
    // The heard path itself holds no q construct, nor any other internet mark.
    for (size_t i = 0; i + 2 < path.size(); ++i) {
      if (igate::IsQConstruct(path[i])) std::abort();
    }
    if (igate::PathNames(path, {"TCPIP", "TCPXX", "NOGATE", "RFONLY"})) std::abort();
    if (parsed.packet.info.empty() || parsed.packet.info.front() == '?' ||
        parsed.packet.info.front() == '}') {
      std::abort();
    }
  }

  igate::HeardTable table;
  table.NoteHeardFrame(frame, 1000);
  if (table.size() > 1) std::abort();

  config::StationConfig config;
  config.igate.enabled = true;
  config.igate.call = "N0CALL-10";
  const ax25::HeardFrame heard(frame);
  const igate::Upload upload = igate::GateToInternet(frame, "N0CALL-10", false);
  for (app::InternetLink link :
       {app::InternetLink::kUp, app::InternetLink::kUnverified, app::InternetLink::kDown}) {
    const app::GateDecision gate = app::DecideGateUp(config, link, heard);
    if (!gate.decided) std::abort();
    if (upload.reason != igate::Reason::kGated) {
      if (gate.reason != upload.reason || !gate.line.empty()) std::abort();
    } else if (link == app::InternetLink::kUp) {
      if (!gate.gated() || gate.line != upload.line) std::abort();
    } else if (gate.gated() || !gate.line.empty()) {
      std::abort();
    }
  }
  return 0;
}
