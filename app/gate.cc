#include "app/gate.h"

#include <vector>

#include "igate/message.h"
#include "igate/rf_to_is.h"

namespace skyrelay::app {

namespace {

// The link gated packets go out on: IGTXPORT, the first link when it is not set.
int TxPortOf(const config::StationConfig& config) {
  return config.igate.txPort < 0 ? 0 : config.igate.txPort;
}

}  // namespace

bool GatesToRf(const config::StationConfig& config) {
  const int port = TxPortOf(config);
  return config.igate.mayTransmit() && static_cast<size_t>(port) < config.links.size();
}

GateDecision DecideGateUp(const config::StationConfig& config, InternetLink link,
                          const ax25::HeardFrame& frame, const igate::HeardFrame* read,
                          std::string_view header) {
  GateDecision gate;
  if (!config.igate.enabled) return gate;
  gate.decided = true;
  // The frame's own reasons come first: they hold whatever the link does.
  igate::HeardFrame ownRead;
  if (read == nullptr) {
    ownRead = igate::ReadHeardFrame(frame);
    read = &ownRead;
  }
  // Not const: the line moves into the decision (a const one would be copied).
  igate::Upload upload =
      igate::GateToInternet(*read, frame.bytes, config.igate.call, GatesToRf(config), header);
  gate.reason = upload.reason;
  if (gate.reason != igate::Reason::kGated) return gate;
  if (link == InternetLink::kDown) {
    gate.reason = igate::Reason::kLinkDown;
  } else if (link == InternetLink::kUnverified) {
    gate.reason = igate::Reason::kUnverified;
  } else {
    gate.line = std::move(upload.line);
  }
  return gate;
}

Bytes Tnc2Text(const igate::Tnc2Packet& packet) {
  Bytes text = packet.source;
  text += '>';
  text += packet.destination;
  for (const Bytes& entry : packet.path) {
    text += ',';
    text += entry;
  }
  text += ':';
  text += packet.info;
  return text;
}

Bytes InternetPacketLine(const igate::Tnc2Packet& packet) { return " IS:" + Tnc2Text(packet); }

RfGateDecision DecideGateDown(const InternetContext& context, const igate::Tnc2Packet& packet) {
  RfGateDecision d;
  if (!GatesToRf(context.config)) return d;
  const igate::TxDecision rules = context.heard.Decide(packet, context.nowSeconds);
  d.reason = rules.reason;
  if (!rules.send) return d;
  if (context.link != InternetLink::kUp) {
    d.reason = igate::Reason::kUnverified;
    return d;
  }
  const int txPort = TxPortOf(context.config);
  igate::ThirdParty built =
      igate::BuildThirdParty(packet, context.config.igate.call, context.config.igate.txVia, 0);
  if (built.reason != igate::Reason::kGated) {
    d.reason = built.reason;
    return d;
  }
  d.frame = std::move(built.frame);
  // The IGTXPORT link alone takes it; the others stand as closed to this fan-out, so the
  // writes keep their places in the list of links.
  std::vector<link::FanOutTarget> only(context.targets.begin(), context.targets.end());
  for (size_t i = 0; i < only.size(); ++i) {
    if (static_cast<int>(i) != txPort) only[i].mode = link::LinkMode::kClosed;
  }
  if (context.text) {
    d.lines.push_back("");
    d.lines.push_back(InternetPacketLine(packet));
  }
  d.fanOut = link::PlanFanOut(only, d.frame, context.text);
  for (link::PortWrite& write : d.fanOut.writes) write.linesBefore += d.lines.size();
  d.lines.insert(d.lines.end(), d.fanOut.lines.begin(), d.fanOut.lines.end());
  return d;
}

}  // namespace skyrelay::app
