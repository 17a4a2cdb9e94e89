// Arbitrary bytes as a line from an APRS-IS server, then to RF: the reader stays inside the
// line and bounds it, a packet it gives has addresses of the form it promises, and the
// third-party frame built from it carries the packet unchanged behind TCPIP and the iGate's
// call, with no q construct and no FEND or FESC inside, within AX.25's information length.
// The same bytes as a login filter never give a login of two lines. The station's decision
// for the packet sends exactly that frame, on the transmit link alone, and a sender whose
// message went to RF gets one position through, not two.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "app/gate.h"
#include "ax25/monitor.h"
#include "config/settings.h"
#include "igate/heard_table.h"
#include "igate/login.h"
#include "igate/message.h"
#include "igate/server_line.h"

using namespace skyrelay;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exact-size heap copy, so any read past the end is caught.
  std::vector<char> bytes(data, data + size);
  std::string_view text(bytes.data(), bytes.size());

  igate::ServerLine line = igate::ParseServerLine(text);
  if (igate::ReasonWord(line.kind) == "unknown") std::abort();
  if (size <= igate::kMaxLineLength && line.kind == igate::Reason::kLineTooLong) std::abort();
  if (size > igate::kMaxLineLength + 2 && line.kind != igate::Reason::kLineTooLong) std::abort();

  igate::LoginLine login = igate::BuildLoginLine("N0CALL", 13023, "1.0.0", text);
  if (!login.error) {
    if (!login.line.ends_with("\r\n")) std::abort();
    if (login.line.find_first_of("\r\n") != login.line.size() - 2) std::abort();
  }

  if (line.kind != igate::Reason::kPacket) return 0;
  const igate::Tnc2Packet& packet = line.packet;
  if (!igate::IsAprsIsAddress(packet.source) || !igate::IsAprsIsAddress(packet.destination)) {
    std::abort();
  }
  if (packet.info.find_first_of("\r\n") != Bytes::npos) std::abort();

  igate::ThirdParty built = igate::BuildThirdParty(packet, "N0CALL-10", "WIDE1-1", 2);
  if (igate::ReasonWord(built.reason) == "unknown") std::abort();
  if (built.reason != igate::Reason::kGated) {
    if (!built.frame.empty()) std::abort();
  } else {
    const Bytes& frame = built.frame;
    // FEND, the command byte of sub-port 2, three addresses, 03 F0, the information, FEND.
    constexpr size_t kHead = 2 + 3 * 7 + 2;
    if (frame.size() < kHead + 2 || frame.front() != '\xC0' || frame.back() != '\xC0') {
      std::abort();
    }
    std::string_view info = std::string_view(frame).substr(kHead, frame.size() - kHead - 1);
    if (info.size() > igate::kMaxRfInfo) std::abort();
    if (info.find_first_of("\xC0\xDB") != std::string_view::npos) std::abort();
    Bytes monitor = ax25::FormatMonitorText(frame);
    if (!monitor.starts_with("N0CALL-10>APRS,WIDE1-1/2:}")) std::abort();
    igate::Tnc2Parse inner = igate::ParseTnc2(info.substr(1));
    if (inner.reason != igate::Reason::kPacket) std::abort();
    if (inner.packet.source != packet.source || inner.packet.destination != packet.destination ||
        inner.packet.info != packet.info) {
      std::abort();
    }
    if (inner.packet.path != std::vector<Bytes>{"TCPIP", "N0CALL-10*"}) std::abort();
    for (const Bytes& entry : inner.packet.path) {
      if (igate::IsQConstruct(entry)) std::abort();
    }
  }

  if (auto message = igate::RecognizeMessage(packet.info)) {
    if (message->addressee.empty() || message->addressee.size() > 9) std::abort();
  }
  igate::HeardTable table;
  table.NoteServerPacket(packet, 1000);
  if (auto message = igate::RecognizeMessage(packet.info)) table.NoteRf(message->addressee, 0, 999);
  igate::TxDecision decision = table.Decide(packet, 1000);
  if (decision.send != (decision.reason == igate::Reason::kAddresseeLocal)) std::abort();
  if ((decision.reason == igate::Reason::kNotMessage) ==
      igate::RecognizeMessage(packet.info).has_value()) {
    std::abort();
  }
  if (decision.send) table.RecordSent(packet, 1000);
  if (table.size() > 2) std::abort();

  // The station's decision on the same packet: two links, the second transmits.
  static const config::StationConfig kConfig = [] {
    config::StationConfig c = config::LoadSettings(
        "MYCALL N0CALL-10\r\nCOMPORTA 1\r\nPORTA 2\r\nCOMPORTB 2\r\nPORTB 22\r\n").config;
    c.igate.enabled = true;
    c.igate.call = "N0CALL-10";
    c.igate.passcode = 1;
    c.igate.txVia = "WIDE1-1";
    c.igate.txPort = 1;
    return c;
  }();
  static const std::vector<link::FanOutTarget> kTargets = link::PlannedTargets(kConfig.links);
  igate::HeardTable station;
  if (auto message = igate::RecognizeMessage(packet.info)) {
    station.NoteRf(message->addressee, 0, 999);
  }
  const app::InternetContext context{kConfig, station, kTargets, app::InternetLink::kUp, 1000};
  app::RfGateDecision d = app::DecideGateDown(context, packet);
  const igate::ThirdParty expected = igate::BuildThirdParty(packet, "N0CALL-10", "WIDE1-1", 0);
  // Sent when the rules send it and the frame can be built; refused by the builder's reason.
  if (d.sent() != (decision.send && expected.reason == igate::Reason::kGated)) std::abort();
  if (decision.send && !d.sent() && d.reason != expected.reason) std::abort();
  if (d.sent()) {
    if (d.frame != expected.frame) std::abort();
    if (d.fanOut.writes.size() != 2) std::abort();  // sub-ports 0 and 1 of link B
    for (const link::PortWrite& write : d.fanOut.writes) {
      if (write.port != 1 || !write.kissCopy()) std::abort();
      if (write.bytes.substr(2) != d.frame.substr(2)) std::abort();
    }
    if (d.lines.size() != 4 || d.lines[1] != app::InternetPacketLine(packet)) std::abort();
    station.RecordSent(packet, 1000);
    // The sender's next position goes once.
    igate::Tnc2Packet position = packet;
    position.info = "!4903.50N/07201.75W-";
    app::RfGateDecision first = app::DecideGateDown(context, position);
    if (first.reason != igate::Reason::kSenderPosition &&
        first.reason != igate::Reason::kSenderNoGate &&
        first.reason != igate::Reason::kTooLongForRf) {
      std::abort();
    }
    if (first.sent()) {
      station.RecordSent(position, 1000);
      if (app::DecideGateDown(context, position).reason != igate::Reason::kNotMessage) {
        std::abort();
      }
    }
  } else if (!d.frame.empty() || !d.fanOut.writes.empty() || !d.lines.empty()) {
    std::abort();
  }
  // Unverified, nothing reaches RF.
  app::InternetContext unverified = context;
  unverified.link = app::InternetLink::kUnverified;
  if (app::DecideGateDown(unverified, packet).sent()) std::abort();
  return 0;
}
