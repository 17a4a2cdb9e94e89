// Compiled for size: this code runs at start-up, off the path a heard frame takes.
#include "config/igate_config.h"

#include <algorithm>
#include <optional>

#include "config/config_file.h"
#include "config/key_words.h"
#include "config/station_config.h"
#include "igate/server_line.h"

namespace skyrelay::config {

namespace {

// What each key takes, as the ignored line says it, and what the station does without it.
struct IgateKey {
  std::string_view name;
  std::string_view takes;
  std::string_view without;
};
constexpr IgateKey kKeys[] = {
    {"IGSERVER", "a server name or address and an optional :PORT (rotate.aprs2.net:14580)",
     "runs no iGate"},
    {"IGLOGIN", "a call of 1 to 9 letters, digits and \"-\" and its passcode, or -1 to log in "
                "unverified (IGLOGIN N0CALL-10 12345)",
     "runs no iGate"},
    {"IGFILTER", "a server-side filter of printable characters, at most 400 (IGFILTER m/50)",
     "logs in without a filter"},
    {"IGTXVIA", "a digipeater path of 1 to 8 calls with an SSID from 0 to 15 (IGTXVIA WIDE1-1)",
     "gates nothing to RF"},
    {"IGTXPORT", "A or B", "gates nothing to RF"},
    {"IGTXLIMIT", "a count a minute from 1 to 128 and a count in five minutes from that to 128 "
                  "(IGTXLIMIT 6 10)",
     "keeps 6 a minute and 10 in five minutes"},
    {"IGMAXHOPS", "a whole number of digipeaters from 0 to 7", "keeps 2"},
    {"DIGIFALLBACK", "ON or OFF", "repeats whether or not the APRS-IS link is up"},
};

const IgateKey* KeyNamed(std::string_view name) {
  for (const IgateKey& k : kKeys) {
    if (k.name == name) return &k;
  }
  return nullptr;
}

bool HostByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_';
}

bool HexOrColon(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' ||
         c == '.';
}

// "host", "host:port", "[v6]" or "[v6]:port".
bool TakeServer(std::string_view value, IgateSettings& s) {
  std::vector<Bytes> words = Words(value);
  if (words.size() != 1) return false;
  std::string_view text = words[0];
  std::string_view host;
  std::string_view port;
  if (text.front() == '[') {
    size_t close = text.find(']');
    if (close == std::string_view::npos || close < 2) return false;
    host = text.substr(1, close - 1);
    if (!std::all_of(host.begin(), host.end(), HexOrColon)) return false;
    std::string_view rest = text.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') return false;
      port = rest.substr(1);
      if (port.empty()) return false;
    }
  } else {
    size_t colon = text.find(':');
    host = text.substr(0, colon);
    if (colon != std::string_view::npos) {
      port = text.substr(colon + 1);
      if (port.empty()) return false;
    }
    if (host.empty() || host.size() > 253 || !std::all_of(host.begin(), host.end(), HostByte)) {
      return false;
    }
  }
  std::optional<int> number = 0;
  if (!port.empty()) {
    number = Whole(port, 1, 65535);
    if (!number) return false;
  }
  // Host names are case-blind; the lower case is how they are usually written.
  s.host.clear();
  for (char c : host) s.host.push_back((c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c);
  s.port = port.empty() ? std::string(kDefaultIgatePort) : std::to_string(*number);
  return true;
}

bool TakeLogin(std::string_view value, IgateSettings& s) {
  std::vector<Bytes> words = Words(UpperAscii(value));
  if (words.size() != 2 || !igate::IsAprsIsAddress(words[0])) return false;
  std::optional<int> passcode =
      words[1] == "-1" ? std::optional<int>(-1) : Whole(words[1], 0, 32767);
  if (!passcode) return false;
  s.call = words[0];
  s.passcode = *passcode;
  return true;
}

// Every byte printable; blanks at either end are not part of it.
bool TakeFilter(std::string_view value, IgateSettings& s) {
  size_t first = value.find_first_not_of(" \t");
  if (first == std::string_view::npos) return false;
  value = value.substr(first, value.find_last_not_of(" \t") - first + 1);
  if (value.size() > kMaxIgateFilter) return false;
  for (char c : value) {
    auto b = static_cast<uint8_t>(c);
    if (b < 0x20 || b >= 0x7F) return false;
  }
  s.filter = Bytes(value);
  return true;
}

// "WIDE1-1" or "WIDE1-1,WIDE2-1": each entry a call of 1 to 6 letters and digits with an
// SSID from 0 to 15, as AX.25 can carry it.
bool TakeVia(std::string_view value, IgateSettings& s) {
  std::vector<Bytes> words = Words(UpperAscii(value));
  if (words.size() != 1) return false;
  std::vector<std::string_view> entries;
  std::string_view rest = words[0];
  for (;;) {
    size_t comma = rest.find(',');
    entries.push_back(rest.substr(0, comma));
    if (comma == std::string_view::npos) break;
    rest = rest.substr(comma + 1);
  }
  if (entries.size() > 8) return false;
  for (std::string_view entry : entries) {
    size_t dash = entry.find('-');
    std::string_view call = entry.substr(0, dash);
    if (call.empty() || call.size() > 6) return false;
    for (char c : call) {
      if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
    }
    if (dash != std::string_view::npos) {
      std::string_view ssid = entry.substr(dash + 1);
      if (ssid.size() > 2 || !Whole(ssid, 0, 15)) return false;
    }
  }
  s.txVia = words[0];
  return true;
}

bool TakeTxPort(std::string_view value, IgateSettings& s) {
  std::vector<Bytes> words = Words(UpperAscii(value));
  if (words.size() != 1 || words[0].size() != 1) return false;
  size_t place = kLinkLetters.find(words[0][0]);
  if (place == std::string_view::npos) return false;
  s.txPort = static_cast<int>(place);
  return true;
}

bool TakeTxLimit(std::string_view value, IgateSettings& s) {
  std::vector<Bytes> words = Words(value);
  if (words.size() != 2) return false;
  constexpr int kMost = static_cast<int>(igate::HeardTable::kSentCapacity);
  std::optional<int> perMinute = Whole(words[0], 1, kMost);
  if (!perMinute) return false;
  std::optional<int> perFive = Whole(words[1], *perMinute, kMost);
  if (!perFive) return false;
  s.tx.perMinute = *perMinute;
  s.tx.perFiveMinutes = *perFive;
  return true;
}

bool TakeMaxHops(std::string_view value, IgateSettings& s) {
  std::vector<Bytes> words = Words(value);
  if (words.size() != 1) return false;
  std::optional<int> n = Whole(words[0], 0, 7);
  if (n) s.tx.maxHops = *n;
  return n.has_value();
}

bool TakeFallback(std::string_view value, IgateSettings& s) {
  std::vector<Bytes> words = Words(UpperAscii(value));
  if (words.size() != 1 || (words[0] != "ON" && words[0] != "OFF")) return false;
  s.digiFallback = words[0] == "ON";
  return true;
}

using Take = bool (*)(std::string_view, IgateSettings&);
constexpr std::pair<std::string_view, Take> kTakers[] = {
    {"IGSERVER", TakeServer},   {"IGLOGIN", TakeLogin},     {"IGFILTER", TakeFilter},
    {"IGTXVIA", TakeVia},       {"IGTXPORT", TakeTxPort},   {"IGTXLIMIT", TakeTxLimit},
    {"IGMAXHOPS", TakeMaxHops}, {"DIGIFALLBACK", TakeFallback},
};

Take TakerOf(std::string_view name) {
  for (const auto& [key, take] : kTakers) {
    if (key == name) return take;
  }
  return nullptr;
}

}  // namespace

IgateReading ReadIgate(const std::vector<Bytes>& lines) {
  IgateReading out;
  IgateSettings& s = out.settings;
  std::optional<size_t> serverLine;
  bool login = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    const Bytes& line = lines[i];
    // The key upper-cased, the value as written (IGFILTER keeps its case).
    size_t blank = line.find(' ');
    Bytes key = UpperAscii(std::string_view(line).substr(0, blank));
    if (blank == 0) continue;  // a line that begins with a blank has no key
    std::string_view raw =
        blank == Bytes::npos ? std::string_view() : std::string_view(line).substr(blank + 1);
    const IgateKey* k = KeyNamed(key);
    if (!k) continue;
    Take take = TakerOf(key);
    IgateSettings tried = s;
    if (take(raw, tried)) {
      s = std::move(tried);
      if (key == "IGSERVER") serverLine = i;
      if (key == "IGLOGIN") login = true;
      continue;
    }
    const Bytes shown = key == "IGFILTER" ? Bytes(raw) : UpperAscii(raw);
    out.ignored.push_back(
        IgnoredKey{i + 1, key, shown, std::string(k->takes), std::string(k->without)});
  }
  if (serverLine && !login) {
    const Bytes& line = lines[*serverLine];
    size_t blank = line.find(' ');
    out.ignored.push_back(IgnoredKey{*serverLine + 1, "IGSERVER",
                                     UpperAscii(std::string_view(line).substr(blank + 1)),
                                     "an IGLOGIN line with the call to log in with",
                                     "runs no iGate"});
    std::stable_sort(out.ignored.begin(), out.ignored.end(),
                     [](const IgnoredKey& a, const IgnoredKey& b) { return a.line < b.line; });
  }
  s.enabled = serverLine.has_value() && login;
  if (!s.enabled) {
    s.host.clear();
    s.port = std::string(kDefaultIgatePort);
  }
  return out;
}

}  // namespace skyrelay::config
