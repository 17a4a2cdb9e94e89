#include "igate/message.h"

#include "ax25/tnc2_text.h"

namespace skyrelay::igate {
namespace {

constexpr size_t kAddresseeLength = 9;
constexpr size_t kMaxIdLength = 5;
constexpr size_t kMaxViaEntries = 8;

bool IsLetterOrDigit(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

bool IsMessageId(std::string_view id) {
  if (id.empty() || id.size() > kMaxIdLength) return false;
  for (char c : id) {
    if (!IsLetterOrDigit(c)) return false;
  }
  return true;
}

// Letters, digits, "-" and "," only: no "*", "/", ":" or ">", which the monitor-text reader
// the frame is built with would take for marks, a sub-port or the end of the addresses.
bool PlainAddresses(std::string_view text) {
  for (char c : text) {
    if (!IsLetterOrDigit(c) && c != '-' && c != ',') return false;
  }
  return true;
}

}  // namespace

std::optional<Message> RecognizeMessage(std::string_view info) {
  if (info.size() < kAddresseeLength + 2 || info[0] != ':' || info[kAddresseeLength + 1] != ':') {
    return std::nullopt;
  }
  Message message;
  std::string_view addressee = info.substr(1, kAddresseeLength);
  addressee = addressee.substr(0, addressee.find_last_not_of(' ') + 1);
  if (addressee.empty()) return std::nullopt;
  message.addressee = Bytes(addressee);
  std::string_view text = info.substr(kAddresseeLength + 2);
  size_t brace = text.rfind('{');
  if (brace != std::string_view::npos) {
    std::string_view id = text.substr(brace + 1);
    // A reply-ack "{MM}AA": the message's own number is MM.
    if (size_t close = id.find('}'); close != std::string_view::npos) id = id.substr(0, close);
    if (IsMessageId(id)) {
      message.id = Bytes(id);
      text = text.substr(0, brace);
    }
  }
  message.text = Bytes(text);
  return message;
}

ThirdParty BuildThirdParty(const Tnc2Packet& packet, std::string_view call, std::string_view via,
                           int subPort) {
  ThirdParty result;
  const Bytes upperCall = UpperAscii(call);
  const Bytes upperVia = UpperAscii(via);
  if (call.empty() || call.find(',') != std::string_view::npos || !PlainAddresses(upperCall)) {
    result.reason = Reason::kBadCall;
    return result;
  }
  size_t entries = via.empty() ? 0 : 1;
  for (char c : via) entries += c == ',' ? 1 : 0;
  bool emptyEntry = !via.empty() && (via.front() == ',' || via.back() == ',' ||
                                     via.find(",,") != std::string_view::npos);
  if (!PlainAddresses(upperVia) || emptyEntry || entries > kMaxViaEntries || subPort < 0 ||
      subPort > 15) {
    result.reason = Reason::kBadVia;
    return result;
  }
  // What the server line reader guarantees, checked again for a packet from elsewhere.
  if (!IsAprsIsAddress(packet.source) || !IsAprsIsAddress(packet.destination) ||
      packet.info.find_first_of("\r\n") != Bytes::npos) {
    result.reason = Reason::kNotTnc2;
    return result;
  }

  Bytes info = "}" + packet.source + '>' + packet.destination + ",TCPIP," + upperCall + "*:";
  info += packet.info;
  if (info.find_first_of("\xC0\xDB") != Bytes::npos) {
    result.reason = Reason::kKissByte;
    return result;
  }
  if (info.size() > kMaxRfInfo) {
    result.reason = Reason::kTooLongForRf;
    return result;
  }

  // The frame's head from its own monitor text, with the station's encoder of monitor text:
  // every call is checked there (six characters at most, SSID 0 to 15).
  Bytes head = upperCall + ">APRS";
  if (!upperVia.empty()) head += "," + upperVia;
  head += "/" + std::to_string(subPort);
  ax25::Tnc2Result encoded = ax25::FrameHeadFromTnc2Text(head, info.size() + 1);
  if (encoded.error) {
    // Which part failed: the call alone, encoded the same way, tells.
    bool callFails = ax25::FrameHeadFromTnc2Text(upperCall + ">APRS").error.has_value();
    result.reason = callFails ? Reason::kBadCall : Reason::kBadVia;
    return result;
  }
  result.frame = std::move(encoded.frame);
  result.frame += info;
  result.frame += '\xC0';
  result.reason = Reason::kGated;
  return result;
}

}  // namespace skyrelay::igate
