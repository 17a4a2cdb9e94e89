#include "ax25/tnc2_text.h"

#include <vector>

#include "ax25/address.h"

namespace skyrelay::ax25 {
namespace {

constexpr size_t kCallLength = 6;
constexpr int kMaxSsid = 15;
constexpr int kMaxSubPort = 15;
constexpr uint8_t kReservedBits = 0x60;
constexpr char kBlankByte = 0x40;  // a blank shifted left

struct Item {
  std::string_view text;  // without the "*"
  bool starred = false;
  bool repeated = false;
};

// A decimal number of one or two digits, no leading zero, at most `max`; -1 otherwise.
int SmallNumber(std::string_view digits, int max) {
  if (digits.empty() || digits.size() > 2) return -1;
  if (digits.size() == 2 && digits[0] == '0') return -1;
  int value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
  }
  return value <= max ? value : -1;
}

// True when `text` ends in "-" and one or more digits.
bool EndsInSsid(std::string_view text) {
  size_t hyphen = text.rfind('-');
  if (hyphen == std::string_view::npos || hyphen + 1 == text.size()) return false;
  return text.find_first_not_of("0123456789", hyphen + 1) == std::string_view::npos;
}

// One address field from "CALL" or "CALL-SSID". Every call character is kept as it stands
// (no upper-casing): the field must decode back to the very text it came from.
std::optional<std::string> EncodeField(std::string_view text, uint8_t flags, Bytes& out) {
  std::string_view call = text;
  int ssid = 0;
  if (EndsInSsid(text)) {
    size_t hyphen = text.rfind('-');
    ssid = SmallNumber(text.substr(hyphen + 1), kMaxSsid);
    if (ssid < 0) return "SSID out of range in " + std::string(text);
    call = text.substr(0, hyphen);
    // A call that itself ends in "-" and digits would print as another call and SSID.
    if (EndsInSsid(call)) return "two SSIDs in " + std::string(text);
  }
  if (call.size() > kCallLength) return "call longer than six characters: " + std::string(text);
  for (char c : call) {
    uint8_t b = static_cast<uint8_t>(c);
    if (b <= 0x20 || b >= 0x7F || c == '>') return "character not allowed in a call: " + std::string(text);
  }
  for (size_t i = 0; i < kCallLength; ++i) {
    out.push_back(i < call.size() ? static_cast<char>(static_cast<uint8_t>(call[i]) << 1)
                                  : kBlankByte);
  }
  out.push_back(static_cast<char>(kReservedBits | (ssid << 1) | flags));
  return std::nullopt;
}

Tnc2Result Fail(std::string message) { return {Bytes(), std::move(message)}; }

}  // namespace

Tnc2Result FrameFromTnc2Text(std::string_view text) {
  size_t colon = text.find(':');
  if (colon == std::string_view::npos) return Fail("no \":\" before the information field");
  std::string_view info = text.substr(colon + 1);
  Tnc2Result result = FrameHeadFromTnc2Text(text.substr(0, colon), info.size() + 1);
  if (result.error) return result;
  result.frame.append(info);
  result.frame.push_back(kFend);
  return result;
}

Tnc2Result FrameHeadFromTnc2Text(std::string_view head, size_t room) {
  int subPort = 0;
  size_t slash = head.rfind('/');
  if (slash != std::string_view::npos) {
    subPort = SmallNumber(head.substr(slash + 1), kMaxSubPort);
    if (subPort < 0) return Fail("sub-port is not 0 to 15: " + std::string(head.substr(slash)));
    head = head.substr(0, slash);
  }

  size_t arrow = head.find('>');
  if (arrow == std::string_view::npos) return Fail("no \">\" after the source");
  std::string_view source = head.substr(0, arrow);
  std::string_view rest = head.substr(arrow + 1);
  size_t comma = rest.find(',');
  std::string_view destination = rest.substr(0, comma);

  std::vector<Item> items;
  items.reserve(8);
  while (comma != std::string_view::npos) {
    rest = rest.substr(comma + 1);
    comma = rest.find(',');
    Item item{rest.substr(0, comma)};
    if (!item.text.empty() && item.text.back() == '*') {
      item.starred = true;
      item.text.remove_suffix(1);
    }
    items.push_back(item);
  }
  for (std::string_view call : {source, destination}) {
    if (call.find('*') != std::string_view::npos) {
      return Fail("\"*\" on the source or destination: " + std::string(call));
    }
  }

  // A "*" closes a run of repeated entries that starts at the path's start or just after
  // the entry that follows the previous "*".
  size_t runStart = 0;
  for (size_t i = 0; i < items.size(); ++i) {
    if (!items[i].starred) continue;
    for (size_t j = runStart; j < i; ++j) items[j].repeated = true;
    items[i].repeated = true;
    runStart = i + 2;
  }

  Bytes frame{kFend, '\0'};
  // Room for the whole frame at once: two framing bytes and the port, 7 per address, the
  // control and protocol bytes, and `room` for what the caller adds.
  frame.reserve(2 + 7 * (2 + items.size()) + 2 + room);
  frame[1] = static_cast<char>(subPort << 4);
  bool noPath = items.empty();
  if (auto error = EncodeField(destination, 0, frame)) return Fail(*error);
  if (auto error = EncodeField(source, noPath ? kEndBit : 0, frame)) return Fail(*error);
  for (size_t i = 0; i < items.size(); ++i) {
    if (items[i].text.find('*') != std::string_view::npos) {
      return Fail("\"*\" inside an entry: " + std::string(items[i].text));
    }
    uint8_t flags = (items[i].repeated ? kHBit : 0) | (i + 1 == items.size() ? kEndBit : 0);
    if (auto error = EncodeField(items[i].text, flags, frame)) return Fail(*error);
  }
  frame += "\x03\xF0";
  return {std::move(frame), std::nullopt};
}

}  // namespace skyrelay::ax25
