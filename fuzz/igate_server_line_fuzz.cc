// Arbitrary bytes as a line from an APRS-IS server, then to RF: the reader stays inside the
// line and bounds it, a packet it gives has addresses of the form it promises, and the
// third-party frame built from it carries the packet unchanged behind TCPIP and the iGate's
// call, with no q construct and no FEND or FESC inside, within AX.25's information length.
// The same bytes as a login filter never give a login of two lines.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "ax25/monitor.h"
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
  return 0;
}
