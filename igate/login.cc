#include "igate/login.h"

#include "igate/server_line.h"

namespace skyrelay::igate {
namespace {

bool HoldsControlByte(std::string_view text) {
  for (char c : text) {
    auto b = static_cast<uint8_t>(c);
    if (b < 0x20 || b == 0x7F) return true;
  }
  return false;
}

}  // namespace

int Passcode(std::string_view call) {
  call = call.substr(0, call.find('-'));
  unsigned hash = 0x73E2;
  for (size_t i = 0; i < call.size(); i += 2) {
    hash ^= static_cast<unsigned>(static_cast<uint8_t>(UpperAscii(call[i]))) << 8;
    if (i + 1 < call.size()) hash ^= static_cast<uint8_t>(UpperAscii(call[i + 1]));
  }
  return static_cast<int>(hash & 0x7FFF);
}

LoginLine BuildLoginLine(std::string_view call, int passcode, std::string_view version,
                         std::string_view filter) {
  if (!IsAprsIsAddress(call)) return {Bytes(), "the call is not 1 to 9 letters, digits and \"-\""};
  if (version.empty() || HoldsControlByte(version) || version.find(' ') != std::string_view::npos) {
    return {Bytes(), "the version holds a blank or a control character"};
  }
  if (HoldsControlByte(filter)) return {Bytes(), "the filter holds a control character"};
  Bytes line = "user " + Bytes(call) + " pass " + std::to_string(passcode) + " vers SkyRelay " +
               Bytes(version);
  if (!filter.empty()) line += " filter " + Bytes(filter);
  line += "\r\n";
  return {std::move(line), std::nullopt};
}

}  // namespace skyrelay::igate
