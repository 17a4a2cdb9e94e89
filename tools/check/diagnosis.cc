#include "tools/check/diagnosis.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "ax25/address.h"
#include "ax25/frame_layout.h"
#include "beacon/check.h"
#include "config/beacon_config.h"
#include "config/config_file.h"
#include "config/igate_config.h"
#include "config/parameter_table.h"
#include "config/protection_config.h"
#include "config/settings.h"
#include "config/station_config.h"
#include "link/fanout.h"
#include "igate/login.h"
#include "link/link_port.h"
#include "repeater/rules.h"
#include "platform/posix/device_advice.h"
#include "tools/check/recording_ports.h"
#include "util/escape.h"
#include "util/failure_text.h"
#include "util/load_figure.h"
#include "util/number.h"

namespace skyrelay::check {

namespace {

// An operator value quoted in a finding: escaped, and cut when it is long.
std::string Escaped(std::string_view text) { return util::EscapedExcerpt(text); }

// The most digipeater entries an AX.25 address field holds.
constexpr size_t kMaxDigipeaters = 8;

class Findings {
 public:
  void Error(std::string text) { list.push_back({Severity::kError, std::move(text)}); }
  void Warning(std::string text) { list.push_back({Severity::kWarning, std::move(text)}); }
  void Note(std::string text) { list.push_back({Severity::kNote, std::move(text)}); }
  std::vector<Finding> list;
};

std::string Hex2(int byte) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  return std::string("0x") + kHex[(byte >> 4) & 0xF] + kHex[byte & 0xF];
}

// The station skips a UTF-8 byte-order mark at the start of the file; say that one is there,
// since other programs may take it for part of the first key.
void CheckByteOrderMark(std::string_view contents, Findings& out) {
  if (!config::StartsWithByteOrderMark(contents)) return;
  out.Warning(
      "SKYRELAY.INI begins with a UTF-8 byte-order mark (0xEF 0xBB 0xBF): the station skips "
      "it, other programs may read it as part of the first key; save the file as UTF-8 "
      "without BOM (or as plain ASCII)");
}

bool LettersAndDigits(std::string_view key) {
  return !key.empty() && std::all_of(key.begin(), key.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  });
}

// A line the station ignores on purpose: empty or blank, no blank to split at, or a comment
// as operators write them (";", "#", "'", "REM "), blanks in front allowed.
bool LooksLikeComment(const Bytes& line) {
  size_t first = line.find_first_not_of(' ');
  if (first == Bytes::npos) return true;
  if (line.find(' ') == Bytes::npos) return true;
  const Bytes rest = UpperAscii(line.substr(first));
  return rest[0] == ';' || rest[0] == '#' || rest[0] == '\'' || rest.rfind("REM ", 0) == 0;
}

// Every key the station reads: the names of the table's slots, then the protection keys.
std::vector<std::string_view> SettingNames(const config::ParameterTable& table) {
  std::vector<std::string_view> names;
  for (const config::ParameterSlot& slot : table.slots) {
    if (!slot.name.empty()) names.push_back(slot.name);
  }
  for (const config::ProtectionKey& key : config::kProtectionKeys) names.push_back(key.name);
  for (std::string_view key : {"PBEACON", "CBEACON", "TELEMETRY"}) names.push_back(key);
  for (std::string_view key : config::kIgateKeys) names.push_back(key);
  return names;
}

// The setting a key that names none was most likely meant to be: within one edit (keys of
// up to four characters) or two (longer ones); the key without its other characters
// (UI-FLOOD); or a name of four or more letters the key begins with (HOLDTIME).
std::string NearestSetting(const Bytes& key, const config::ParameterTable& table) {
  Bytes lettersAndDigits;
  for (char c : key) {
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) lettersAndDigits += c;
  }
  int best = 3;
  std::string nearest;
  const std::vector<std::string_view> names = SettingNames(table);
  for (std::string_view name : names) {
    if (name == lettersAndDigits) return std::string(name);
    if (!LettersAndDigits(key)) continue;
    int d = EditDistance(key, name);
    if (d < best) {
      best = d;
      nearest = name;
    }
  }
  if (!nearest.empty() && best <= (key.size() <= 4 ? 1 : 2)) return nearest;
  for (std::string_view name : names) {
    if (name.size() >= 4 && key.rfind(name, 0) == 0) return std::string(name);
  }
  return {};
}

// Every line the station passes over that does not look meant to be passed over: a key that
// names no setting, or a setting written after a blank.
// At most this many lines are named one by one; a file of junk gets one more line for the rest.
constexpr int kMaxIgnoredLines = 20;

void CheckKeys(const std::vector<Bytes>& lines, const config::ParameterTable& table,
               Findings& out) {
  int ignored = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (LooksLikeComment(lines[i])) continue;
    // The beacon lines are judged on their own (CheckBeacons).
    if (config::IsBeaconKeyword(config::LineKeyword(lines[i]))) continue;
    auto [key, value] = config::SplitKeyValue(lines[i]);
    // A line that begins with a blank has the empty key, which names the nameless slots.
    bool known = false;
    for (std::string_view name : SettingNames(table)) known = known || name == key;
    if (known) continue;
    if (++ignored > kMaxIgnoredLines) continue;
    const std::string where = "line " + std::to_string(i + 1) + ": ";
    if (lines[i][0] == ' ') {
      out.Warning(where + "it begins with a blank, so the station ignores it; remove the "
                          "blanks in front of the key");
      continue;
    }
    std::string nearest = NearestSetting(key, table);
    out.Warning(where + Escaped(key) + " is not a setting, so the line is ignored; " +
                (nearest.empty() ? std::string("begin comment lines with ; or #")
                                 : "did you mean " + nearest + "?"));
  }
  if (ignored > kMaxIgnoredLines) {
    out.Warning(std::to_string(ignored - kMaxIgnoredLines) +
                " more lines are ignored as these are (not shown one by one)");
  }
}

// Settings that quietly turn a feature off or misbehave on a shared channel.
void CheckBehaviour(const config::ParameterTable& table, const config::StationConfig& config,
                    Findings& out) {
  if (!(config.hold > 0)) {
    const Bytes& hold = table.value(config::kHold);
    std::string what = hold.empty() ? "HOLD is not set" : "HOLD " + Escaped(hold) + " is not above 0";
    out.Warning(what +
                ": no duplicate is held back, so every copy of a frame heard through other "
                "digipeaters is sent again; set a hold time in seconds, e.g. HOLD 30");
  }
  if (!repeater::HopAliasUsable(config.rules.floodAlias) &&
      !repeater::HopAliasUsable(config.rules.traceAlias)) {
    out.Warning(
        "neither UIFLOOD nor UITRACE is set to an alias of one to five characters: the station "
        "repeats no WIDEn-N or TRACEn-N path, only its own call and aliases; e.g. UIFLOOD WIDE "
        "(or UIFLOOD WIDE1 for a fill-in digipeater)");
  }
  const float b = config.identification.interval;
  if (util::IsWholeMultiple(0, b) && b < 600) {
    out.Warning("B " + Escaped(table.value(config::kInterval)) +
                ": the station identifies more often than every ten minutes, which crowds a "
                "shared channel; use B 600 or more, e.g. B 1800");
  }
}

// The call part and SSID text of a call as the encoder splits it (at the first "-").
struct CallParts {
  Bytes call;
  std::optional<Bytes> ssid;  // absent without a "-"
};
CallParts SplitCall(const Bytes& text) {
  size_t hyphen = text.find('-');
  if (hyphen == Bytes::npos) return {text, std::nullopt};
  return {text.substr(0, hyphen), text.substr(hyphen + 1)};
}

// What an SSID byte means when it is not a plain SSID 0 to 15.
std::string SsidByteMeaning(int byte) {
  std::string text = "SSID " + std::to_string((byte & ax25::kSsidMask) / 2);
  std::vector<std::string> extras;
  if (byte & ax25::kHBit) extras.push_back("the H bit set (marked as already repeated)");
  if (byte & ax25::kEndBit) {
    extras.push_back(
        "the end-of-address bit set (the address field ends there and the path "
        "after it is lost)");
  }
  if ((byte & 0x60) != 0x60) extras.push_back("a reserved bit cleared");
  for (size_t i = 0; i < extras.size(); ++i) text += (i == 0 ? " with " : " and ") + extras[i];
  return text + " (SSID byte " + Hex2(byte) + ")";
}

// One call: MYCALL's value, or one item of a path. `label` names it in the finding.
void CheckCall(const std::string& label, const Bytes& value, Findings& out) {
  if (value.empty()) return;
  const std::string shown = label + " " + Escaped(value);
  if (static_cast<uint8_t>(value[0]) >= 0x80) {
    out.Error(shown + ": a first byte of " + Hex2(static_cast<uint8_t>(value[0])) +
              " or above is taken as already encoded, so these bytes go out as they stand; "
              "write the call in letters A-Z and digits 0-9");
    return;
  }
  ax25::EncodeResult encoded = ax25::EncodeAddress(value);
  if (encoded.error) return;  // reported as the station's own encoding failure
  CallParts parts = SplitCall(UpperAscii(value));
  if (parts.ssid) {
    double n = util::ReadNumber(*parts.ssid);
    int byte = static_cast<uint8_t>(encoded.field[6]);
    if (n > 15) {
      out.Error(shown + ": SSID " + Escaped(*parts.ssid) + " is above 15; the station sends " +
                SsidByteMeaning(byte) + "; use an SSID from 0 to 15");
    } else if (n != std::floor(n)) {
      out.Error(shown + ": SSID " + Escaped(*parts.ssid) +
                " is not a whole number; the station sends " + SsidByteMeaning(byte) +
                "; use a whole SSID from 0 to 15");
    }
  }
  if (parts.call.size() > 6) {
    out.Warning(shown + ": the call " + Escaped(parts.call) +
                " is longer than six characters; the station cuts it to " +
                Escaped(parts.call.substr(0, 6)) + "; use a call of at most six characters");
  }
  // The odd characters, each once, the first eight of them named.
  std::vector<std::string> odd;
  for (char c : parts.call) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    std::string one = c == ' ' ? "a blank" : "\"" + Escaped(std::string(1, c)) + "\"";
    if (!ok && std::find(odd.begin(), odd.end(), one) == odd.end()) odd.push_back(one);
  }
  std::string others;
  for (size_t i = 0; i < odd.size() && i < 8; ++i) others += (i == 0 ? "" : ", ") + odd[i];
  if (odd.size() > 8) {
    others += " and " + std::to_string(odd.size() - 8) + " more characters of that kind";
  }
  if (!others.empty()) {
    out.Warning(shown + ": the call holds characters other than A-Z and 0-9 (" + others +
                "), which AX.25 calls do not carry; write it in letters and digits only");
  }
}

// The items of a path as the encoder splits it: at every ",", blanks in front removed.
std::vector<Bytes> PathItems(const Bytes& path) {
  std::vector<Bytes> items;
  size_t start = 0;
  for (;;) {
    size_t comma = path.find(',', start);
    Bytes item = path.substr(start, comma == Bytes::npos ? Bytes::npos : comma - start);
    item.erase(
        0, item.find_first_not_of(' ') == Bytes::npos ? item.size() : item.find_first_not_of(' '));
    items.push_back(item);
    if (comma == Bytes::npos) return items;
    start = comma + 1;
  }
}

void CheckCallsAndPaths(const config::ParameterTable& table, Findings& out) {
  const Bytes& myCall = table.value(config::kMyCall);
  const Bytes defaultCall = UpperAscii(config::kDefaultMyCall);
  if (UpperAscii(myCall) == defaultCall) {
    out.Error("MYCALL is the default " + std::string(config::kDefaultMyCall) +
              ": the station would send as " + defaultCall +
              "; add a line MYCALL with your own call sign, e.g. MYCALL N0CALL-10");
  }
  for (int slot : config::kAddressSlots) CheckCall(table.name(slot), table.value(slot), out);
  for (int slot : config::kPathSlots) {
    const Bytes& value = table.value(slot);
    if (slot != config::kBeaconPath && value.empty()) continue;
    std::vector<Bytes> items = PathItems(value);
    if (items.size() > kMaxDigipeaters) {
      out.Warning(table.name(slot) + " has " + std::to_string(items.size()) +
                  " items: an AX.25 frame carries at most eight digipeaters, and receivers such "
                  "as Dire Wolf drop a frame with more; use at most eight (only the first eight "
                  "are judged here)");
      items.resize(kMaxDigipeaters);
    }
    for (size_t i = 0; i < items.size(); ++i) {
      std::string label =
          table.name(slot) + (items.size() > 1 ? " item " + std::to_string(i + 1) : "");
      if (items[i].empty()) {
        // A direction whose first item is empty is simply not set; elsewhere an empty item
        // is an all-blank digipeater address in every frame the path goes into.
        if (slot != config::kBeaconPath && i == 0) continue;
        std::string frames = slot == config::kBeaconPath
                                 ? "the station's own frames (startup frame, identification)"
                                 : "every frame sent through " + table.name(slot);
        std::string what = value.empty() ? table.name(slot) + " is empty" : label + " is empty";
        out.Error(what + ": " + frames +
                  " then carry an all-blank digipeater address, which Dire Wolf rejects as "
                  "invalid AX.25; " +
                  (slot == config::kBeaconPath ? "set a beacon path, e.g. BP WIDE2-1"
                                               : "remove the empty item"));
        continue;
      }
      CheckCall(label, items[i], out);
    }
  }
}

// A protection line whose value the station does not take: it starts without it.
void CheckProtection(const config::Settings& settings, Findings& out) {
  for (const config::IgnoredKey& ignored : settings.ignoredKeys) {
    out.Error("line " + std::to_string(ignored.line) + ": " + Escaped(ignored.key) + " " +
              Escaped(ignored.value) +
              ": the station ignores this line and " +
              (ignored.without.empty() ? std::string("runs without the protection")
                                       : ignored.without) +
              "; " +
              Escaped(ignored.key) + " takes " + ignored.takes);
  }
}

// A beacon for a link that sends nothing (closed, or a KISS mask that transmits on no
// sub-port) goes out nowhere on RF.
void CheckBeaconLinks(const std::string& where, const std::string& letters,
                      const config::StationConfig& config, Findings& out) {
  const std::vector<link::FanOutTarget> planned = link::PlannedTargets(config.links);
  for (char letter : letters) {
    const std::string one(1, letter);
    const link::FanOut fanOut = link::PlanFanOut(link::TargetsNamed(planned, one),
                                                 config.startupFrame, /*text=*/false);
    if (fanOut.writes.empty()) {
      out.Warning(where + "sendto= names link " + one + ", which sends nothing (COMPORT" + one +
                  " opens no link, or PORT" + one +
                  " transmits on no sub-port): the beacon goes out on no link there");
    }
  }
}

// A line for APRS-IS needs the station's connection to it.
void CheckInternet(const std::string& where, const config::StationConfig& config,
                   Findings& out) {
  if (config.igate.enabled) return;
  out.Warning(where + "sendto=IS, but the station has no APRS-IS connection (no IGSERVER "
                      "line): nothing goes to APRS-IS; add IGSERVER and IGLOGIN, or leave IS "
                      "out");
}

// The beacon and telemetry lines: a line the station does not take (it sends nothing for
// it), and one it takes that loads the channel or says less than it seems to.
void CheckBeacons(const std::vector<Bytes>& lines, const config::Settings& settings,
                  Findings& out) {
  size_t refused = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    const Bytes keyword = config::LineKeyword(lines[i]);
    if (!config::IsBeaconKeyword(keyword)) continue;
    const std::string where = "line " + std::to_string(i + 1) + ": ";
    if (keyword == "PBEACON" || keyword == "CBEACON") {
      for (const beacon::BeaconFinding& f : beacon::CheckBeaconLine(lines[i])) {
        if (f.error) {
          out.Error(where + f.text + "; the station sends nothing for this " + keyword + " line");
        } else {
          out.Warning(where + f.text);
        }
      }
      if (beacon::BeaconParse parse = beacon::ParseBeaconLine(lines[i]); parse.settings) {
        CheckBeaconLinks(where, beacon::RfLetters(parse.settings->sendTo), settings.config, out);
        if (parse.settings->sendTo.internet) CheckInternet(where, settings.config, out);
      }
      continue;
    }
    // TELEMETRY and the Dire Wolf beacons the station does not take: as the reading said.
    for (; refused < settings.refusedBeacons.size(); ++refused) {
      const config::RefusedLine& r = settings.refusedBeacons[refused];
      if (r.line > i + 1) break;
      if (r.line == i + 1 && r.keyword == keyword) {
        out.Error(where + Escaped(keyword) + ": " + r.why +
                  "; the station sends nothing for this line");
      }
    }
  }
  for (const beacon::TelemetrySettings& t : settings.config.telemetry) {
    bool opens = false;
    for (const link::LinkSettings& l : settings.config.links) {
      opens = opens || (l.letter == t.link && link::PlannedMode(l) != link::LinkMode::kClosed);
    }
    if (t.sendTo.internet) CheckInternet(std::string("TELEMETRY port=") + t.link + ": ",
                                         settings.config, out);
    if (!opens) {
      out.Warning(std::string("TELEMETRY port=") + t.link + ": COMPORT" + t.link +
                  " opens no link, so every report says 0; report a link the station opens");
    }
    if (t.sendTo.portA || t.sendTo.portB) {
      out.Warning(std::string("TELEMETRY port=") + t.link +
                  ": reports and their messages go on RF, where a digipeater's statistics "
                  "load the channel every station shares; send them to APRS-IS alone "
                  "(sendto=IS)");
    }
  }
}

// False when the station stops at start-up on a value it cannot encode.
bool CheckEncoding(const config::Settings& settings, Findings& out) {
  if (settings.error) {
    out.Error(util::Escaped(*settings.error) +
              ": the station stops at start-up with this message; write calls in letters and "
              "digits with an SSID from 0 to 15");
    return false;
  }
  return true;
}

// The KISS TCP server a COM link names: an address that does not parse or resolve stops the
// station; a server that does not answer only keeps it trying.
void CheckTcpServer(const CheckInput& input, const std::string& port, const std::string& shown,
                    const std::string& target, Findings& out) {
  if (!input.probeTcp) return;
  const platform::posix::TcpProbe probe = input.probeTcp(target);
  if (!probe.parseError.empty()) {
    out.Error(port + shown + ": " + probe.parseError +
              ": the station stops with \"" + text::kBadFileName + "\"; " +
              platform::posix::kTcpAddressForm);
    return;
  }
  platform::posix::ParsedTcpAddress parsed = platform::posix::ParseTcpAddress(target);
  const std::string host = parsed.address ? Escaped(parsed.address->host) : "";
  if (!probe.resolveError.empty()) {
    out.Error(port + shown + ": " + host + " does not resolve (" + Escaped(probe.resolveError) +
              "): the station stops with \"" + text::kDeviceUnavailable +
              "\"; check the host name, or write the server's IP address in its place");
    return;
  }
  if (!probe.answered) {
    out.Warning(port + shown + ": no server answers (" + Escaped(probe.connectError) +
                "): the station starts and keeps trying to connect; is direwolf running with "
                "KISSPORT " +
                (parsed.address ? parsed.address->port : std::string("8001")) + "?");
    return;
  }
  out.Note(port + shown + ": a server answers at " + *probe.answered +
           " (connected and closed, nothing sent)");
}

// The iGate: a login the server will not verify, a transmitting link that is not opened, and
// the server itself (resolved, connected and closed, nothing sent). None of them stops the
// station: it starts, and keeps trying to reach the server.
void CheckIgate(const CheckInput& input, const config::StationConfig& config, Findings& out) {
  const config::IgateSettings& ig = config.igate;
  if (!ig.enabled) return;
  const std::string login = "IGLOGIN " + Escaped(ig.call) + " " + std::to_string(ig.passcode);
  const std::string base = Escaped(ig.call.substr(0, ig.call.find('-')));
  if (ig.passcode == -1) {
    out.Note(login + ": an unverified login: the station reads from APRS-IS and gates nothing "
                     "to it");
  } else if (ig.passcode != igate::Passcode(ig.call)) {
    out.Warning(login + ": " + std::to_string(ig.passcode) + " is not the passcode of " + base +
                ": the server takes the login as unverified and the station gates nothing to "
                "APRS-IS; write the passcode issued for " + base);
  }
  if (ig.txPort >= 0 && static_cast<size_t>(ig.txPort) < config.links.size() &&
      link::PlannedMode(config.links[static_cast<size_t>(ig.txPort)]) == link::LinkMode::kClosed) {
    const char letter = config.links[static_cast<size_t>(ig.txPort)].letter;
    out.Warning("IGTXPORT " + std::string(1, letter) + ": port " + std::string(1, letter) +
                " is not opened, so nothing is gated to RF; open it (COMPORT" +
                std::string(1, letter) + " 1 or 2) or name the other port");
  }
  if (!input.probeTcp || !input.probeInternet) return;
  const std::string server =
      (ig.host.find(':') != std::string::npos ? "[" + ig.host + "]" : ig.host) + ":" + ig.port;
  const std::string shown = "IGSERVER " + Escaped(server);
  const platform::posix::TcpProbe probe = input.probeTcp("tcp:" + server);
  if (!probe.parseError.empty() || !probe.resolveError.empty()) {
    const std::string why = probe.parseError.empty() ? probe.resolveError : probe.parseError;
    out.Warning(shown + ": " + Escaped(ig.host) + " does not resolve (" + Escaped(why) +
                "): the station starts and keeps trying, with no iGate until it does; check the "
                "name (rotate.aprs2.net is the APRS-IS servers' round robin)");
    return;
  }
  if (!probe.answered) {
    out.Warning(shown + ": no server answers (" + Escaped(probe.connectError) +
                "): the station starts and keeps trying to connect; check the port (14580 "
                "takes a filter) and the network");
    return;
  }
  out.Note(shown + ": a server answers at " + *probe.answered +
           " (connected and closed, nothing sent)");
}

// The device behind one link the configuration opens: refused as the station refuses it, in
// the station's own words.
void CheckDevice(const CheckInput& input, char letter, int com, Findings& out) {
  const std::string comName = "COM" + std::to_string(com);
  const std::string path = input.comPath(com);
  const platform::posix::DeviceFacts facts = input.probe(path);
  const std::string port = "port " + std::string(1, letter) + ": ";
  const bool local = path.rfind("./", 0) == 0;
  if (local && facts.link && platform::posix::IsTcpTarget(facts.linkTarget)) {
    return CheckTcpServer(input, port, comName + " -> " + Escaped(facts.linkTarget),
                          facts.linkTarget, out);
  }
  if (!local && facts.present) {
    out.Warning(port + "there is no " + comName + " in this directory, so the station opens " +
                path + " (an on-board serial port); if the TNC is elsewhere, link " + comName +
                " to it: ln -sfn /dev/ttyUSB0 " + comName + " (or the TNC's pty)");
  }
  if (std::optional<platform::Failure> refused = platform::posix::RefuseDevice(facts, com)) {
    out.Error(port + "the station stops with \"" + util::Escaped(refused->message) +
              "\": " + util::Escaped(refused->detail));
  }
}

void CheckLinks(const CheckInput& input, config::StationConfig& config, Findings& out) {
  RecordingSerialPorts serial;
  std::vector<link::LinkPort> ports;
  ports.reserve(config.links.size());
  for (const link::LinkSettings& settings : config.links) ports.emplace_back(settings.letter);
  // "give port A and port B different COM ports (COMPORTA, COMPORTB)"
  std::string portsNamed, keysNamed;
  for (size_t i = 0; i < config.links.size(); ++i) {
    const char* const joint = i == 0 ? "" : i + 1 == config.links.size() ? " and " : ", ";
    portsNamed += joint + std::string("port ") + config.links[i].letter;
    keysNamed += (i == 0 ? "" : ", ") + std::string("COMPORT") + config.links[i].letter;
  }
  for (size_t i = 0; i < ports.size(); ++i) {
    link::OpenedLink opened = link::OpenLinkPort(ports[i], ports, config.links[i], serial);
    const std::string port = "port " + std::string(1, ports[i].letter()) + ": ";
    if (opened.failure) {
      const platform::Failure& f = *opened.failure;
      std::string fix = f.message == text::kBadFileName
                            ? "use one of 75, 110, 150, 300, 600, 1200, 1800, 2400, 4800, 9600, "
                              "19200 (empty means 300)"
                            : "give " + portsNamed + " different COM ports (" + keysNamed + ")";
      out.Error(port + util::Escaped(f.message) + " (" + util::Escaped(f.detail) +
                "): the station stops at "
                "start-up; " +
                fix);
      continue;
    }
    if (ports[i].open()) CheckDevice(input, ports[i].letter(), ports[i].comNumber(), out);
  }
}

// The identification reports every sub-port that PORTA does not mark "0": a short mask, or
// TNC, reports all sixteen.
void CheckIdentification(const config::StationConfig& config, Findings& out) {
  // No identification is sent without a usable interval B.
  if (!util::IsWholeMultiple(0, config.identification.interval)) return;
  const Bytes& mask = config.identification.reportMask;
  for (int p = 0; p < 16; ++p) {
    if (!ax25::ReportsOn(mask, p)) return;
  }
  std::string fix;
  if (config.links[config::kLinkA].mode == link::kTncModeValue) {
    fix =
        "port A is in TNC mode, which always reports all sixteen; put the TNC-mode link on "
        "port B and the KISS TNC on port A with a sixteen-character mask";
  } else if (mask.size() >= 16) {
    fix = "write 0 in place of each sub-port not in use";
  } else {
    Bytes example = mask;
    example.resize(16, '0');
    fix = "write all sixteen mask characters, 0 for each sub-port not in use, e.g. PORTA " +
          Escaped(example);
  }
  out.Warning("PORTA " + Escaped(mask) +
              ": every identification carries sixteen load figures "
              "(a sub-port is reported unless its mask character is 0, and positions past the "
              "end of the mask are reported too); " +
              fix);
}

}  // namespace

int EditDistance(std::string_view a, std::string_view b) {
  const size_t n = a.size(), m = b.size();
  std::vector<std::vector<int>> d(n + 1, std::vector<int>(m + 1));
  for (size_t i = 0; i <= n; ++i) d[i][0] = static_cast<int>(i);
  for (size_t j = 0; j <= m; ++j) d[0][j] = static_cast<int>(j);
  for (size_t i = 1; i <= n; ++i) {
    for (size_t j = 1; j <= m; ++j) {
      int cost = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    }
  }
  return d[n][m];
}

std::string FindingLine(const Finding& finding) {
  switch (finding.severity) {
    case Severity::kError:
      return "error: " + finding.text;
    case Severity::kWarning:
      return "warning: " + finding.text;
    case Severity::kNote:
      break;
  }
  return "note: " + finding.text;
}

std::vector<Finding> CheckConfiguration(const CheckInput& input) {
  Findings out;
  if (!input.contents) {
    const platform::Failure& f = input.readFailure;
    std::string fix = f.message == text::kFileNotFound
                          ? "name the station's working directory (e.g. skyrelay-check "
                            "/etc/skyrelay), or run the check in it"
                          : "make SKYRELAY.INI a readable regular file";
    out.Error(Escaped(f.message) + (f.detail.empty() ? "" : " (" + Escaped(f.detail) + ")") +
              ": the station stops at start-up; " + fix);
    return out.list;
  }
  std::vector<Bytes> lines = config::SplitConfigLines(*input.contents);
  CheckByteOrderMark(*input.contents, out);

  config::Settings settings = config::LoadSettings(*input.contents);
  CheckKeys(lines, settings.asRead, out);
  CheckProtection(settings, out);
  CheckBeacons(lines, settings, out);
  CheckCallsAndPaths(settings.asRead, out);
  const bool encodes = CheckEncoding(settings, out);
  if (encodes) CheckBehaviour(settings.asRead, settings.config, out);
  CheckLinks(input, settings.config, out);
  CheckIdentification(settings.config, out);
  CheckIgate(input, settings.config, out);
  return out.list;
}

}  // namespace skyrelay::check
