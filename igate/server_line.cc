#include "igate/server_line.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace skyrelay::igate {
namespace {

constexpr size_t kMaxAddressLength = 9;

constexpr bool IsLetterOrDigit(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// 1 to 9 letters, digits and "-"; with `starAllowed`, one "*" may close it.
// The bytes an address is made of (letters, digits, "-"), as a table: every line from the
// server and every third-party header is checked byte by byte.
constexpr std::array<bool, 256> kAddressBytes = [] {
  std::array<bool, 256> table{};
  for (int b = 0; b < 256; ++b) table[b] = IsLetterOrDigit(static_cast<char>(b)) || b == '-';
  return table;
}();

bool ValidAddress(std::string_view text, bool starAllowed) {
  if (starAllowed && !text.empty() && text.back() == '*') text.remove_suffix(1);
  if (text.empty() || text.size() > kMaxAddressLength) return false;
  for (char c : text) {
    if (!kAddressBytes[static_cast<uint8_t>(c)]) return false;
  }
  return true;
}

// "# logresp CALL verified, server NAME": the answer's fields, or nothing when the comment is
// another one.
std::optional<Logresp> ReadLogresp(std::string_view comment) {
  constexpr std::string_view kPrefix = "# logresp ";
  if (comment.substr(0, kPrefix.size()) != kPrefix) return std::nullopt;
  std::string_view rest = comment.substr(kPrefix.size());
  size_t blank = rest.find(' ');
  if (blank == std::string_view::npos || blank == 0) return std::nullopt;
  Logresp answer;
  answer.call = Bytes(rest.substr(0, blank));
  rest = rest.substr(blank + 1);
  if (rest.starts_with("verified")) {
    answer.verified = true;
    rest.remove_prefix(8);
  } else if (rest.starts_with("unverified")) {
    rest.remove_prefix(10);
  } else {
    return std::nullopt;
  }
  constexpr std::string_view kServer = ", server ";
  if (rest.starts_with(kServer))
    answer.server = Bytes(rest.substr(kServer.size()));
  else if (!rest.empty())
    return std::nullopt;
  return answer;
}

}  // namespace

Tnc2Read ReadTnc2(std::string_view text) {
  Tnc2Read result;
  size_t colon = text.find(':');
  if (colon == std::string_view::npos) return result;
  std::string_view head = text.substr(0, colon);
  size_t arrow = head.find('>');
  if (arrow == std::string_view::npos) return result;

  result.reason = Reason::kBadAddress;
  std::string_view source = head.substr(0, arrow);
  std::string_view rest = head.substr(arrow + 1);
  size_t comma = rest.find(',');
  std::string_view destination = rest.substr(0, comma);
  if (!ValidAddress(source, false) || !ValidAddress(destination, false)) return result;
  std::string_view path;
  if (comma != std::string_view::npos) {
    path = rest.substr(comma + 1);
    // Every entry, the empty ones too ("A>B,:x", "A>B,C,,D:x"), must be an address.
    std::string_view entries = path;
    for (;;) {
      const size_t next = entries.find(',');
      if (!ValidAddress(entries.substr(0, next), true)) return result;
      if (next == std::string_view::npos) break;
      entries.remove_prefix(next + 1);
    }
  }
  result.packet = Tnc2View{source, destination, path, text.substr(colon + 1)};
  result.reason = Reason::kPacket;
  return result;
}

Tnc2Parse ParseTnc2(std::string_view text) {
  const Tnc2Read read = ReadTnc2(text);
  Tnc2Parse result;
  result.reason = read.reason;
  if (read.reason != Reason::kPacket) return result;
  const Tnc2View& view = read.packet;
  Tnc2Packet& packet = result.packet;
  if (!view.path.empty()) {
    // One entry after each comma: the list is made in one allocation.
    packet.path.reserve(static_cast<size_t>(std::count(view.path.begin(), view.path.end(), ',')) +
                        1);
    view.AnyEntry([&](std::string_view entry) {
      packet.path.emplace_back(entry);
      return false;
    });
  }
  packet.source = Bytes(view.source);
  packet.destination = Bytes(view.destination);
  packet.info = Bytes(view.info);
  return result;
}

ServerLine ParseServerLine(std::string_view line) {
  ServerLine result;
  // One line end: CR LF, or a lone LF or CR.
  if (line.ends_with("\r\n"))
    line.remove_suffix(2);
  else if (line.ends_with('\n') || line.ends_with('\r'))
    line.remove_suffix(1);
  if (line.size() > kMaxLineLength) {
    result.kind = Reason::kLineTooLong;
    return result;
  }
  if (line.empty() || line.find_first_of("\r\n") != std::string_view::npos) return result;
  if (line.front() == '#') {
    if (auto answer = ReadLogresp(line)) {
      result.kind = Reason::kLogresp;
      result.logresp = std::move(*answer);
    } else {
      result.kind = Reason::kComment;
    }
    return result;
  }
  Tnc2Parse parse = ParseTnc2(line);
  result.kind = parse.reason;
  if (parse.reason == Reason::kPacket) result.packet = std::move(parse.packet);
  return result;
}

bool IsAprsIsAddress(std::string_view text) { return ValidAddress(text, false); }

bool EntryNames(std::string_view entry, std::string_view call) {
  if (!entry.empty() && entry.back() == '*') entry.remove_suffix(1);
  return entry.substr(0, entry.find('-')) == call;
}

bool PathNames(const std::vector<Bytes>& path, std::initializer_list<std::string_view> calls) {
  for (const Bytes& entry : path) {
    for (std::string_view call : calls) {
      if (EntryNames(entry, call)) return true;
    }
  }
  return false;
}

bool PacketPathNames(const Tnc2View& packet, std::initializer_list<std::string_view> calls) {
  return packet.AnyEntry([&](std::string_view entry) {
    for (std::string_view call : calls) {
      if (EntryNames(entry, call)) return true;
    }
    return false;
  });
}

bool IsQConstruct(std::string_view entry) {
  if (!entry.empty() && entry.back() == '*') entry.remove_suffix(1);
  return entry.size() == 3 && entry[0] == 'q' && entry[1] == 'A' &&
         ((entry[2] >= 'A' && entry[2] <= 'Z') || (entry[2] >= 'a' && entry[2] <= 'z'));
}

}  // namespace skyrelay::igate
