// Compiled for size: read once at start-up.
#include "beacon/settings.h"

#include <charconv>
#include <vector>

#include "igate/message.h"
#include "igate/server_line.h"
#include "util/escape.h"
#include "util/whole.h"

namespace skyrelay::beacon {
namespace {

struct Word {
  Bytes key;    // upper-cased
  Bytes value;  // quotes removed, case kept
  Bytes text;   // as written, for messages
};

struct Words {
  std::vector<Word> list;
  std::string error;
};

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string Quote(std::string_view text) { return util::EscapedExcerpt(text); }

// The line cut into words at blanks outside quotes. A quote opens or closes a quoted run
// anywhere in a word; inside one, "" stands for one quote.
Words SplitWords(std::string_view line) {
  Words out;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && IsBlank(line[i])) ++i;
    if (i == line.size()) break;
    const size_t start = i;
    Bytes unquoted;
    bool quoted = false;
    for (; i < line.size() && (quoted || !IsBlank(line[i])); ++i) {
      if (line[i] != '"') {
        unquoted += line[i];
      } else if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
        unquoted += '"';
        ++i;
      } else {
        quoted = !quoted;
      }
    }
    Word word;
    word.text = Bytes(line.substr(start, i - start));
    if (quoted) {
      out.error = Quote(word.text) + ": the quote is not closed; end the value with \"";
      return out;
    }
    const size_t equals = unquoted.find('=');
    word.key = UpperAscii(std::string_view(unquoted).substr(0, equals));
    if (equals != Bytes::npos) word.value = unquoted.substr(equals + 1);
    out.list.push_back(std::move(word));
  }
  return out;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool AllDigits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (!IsDigit(c)) return false;
  }
  return true;
}

// A plain decimal: an optional sign, digits, and an optional point with digits after it.
// No exponent, no "inf" or "nan", nothing after the number.
std::optional<double> ReadDecimal(std::string_view text) {
  std::string_view body = text;
  if (!body.empty() && (body.front() == '-' || body.front() == '+')) body.remove_prefix(1);
  const size_t point = body.find('.');
  std::string_view whole = body.substr(0, point);
  std::string_view fraction = point == std::string_view::npos ? "" : body.substr(point + 1);
  if (!AllDigits(whole) || (point != std::string_view::npos && !AllDigits(fraction))) {
    return std::nullopt;
  }
  if (whole.size() + fraction.size() > 20) return std::nullopt;  // far beyond any setting here
  double value = 0;
  std::string_view number = text.front() == '+' ? text.substr(1) : text;
  auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
  if (ec != std::errc() || end != number.data() + number.size()) return std::nullopt;
  return value;
}

// Minutes ("10") or minutes and seconds ("0:30", "1:05") to seconds; nothing beyond a day.
std::optional<int> ReadMinutes(std::string_view text) {
  const size_t colon = text.find(':');
  std::string_view minutes = text.substr(0, colon);
  std::string_view seconds = colon == std::string_view::npos ? "" : text.substr(colon + 1);
  if (!AllDigits(minutes) || minutes.size() > 5) return std::nullopt;
  if (colon != std::string_view::npos && (seconds.size() != 2 || !AllDigits(seconds))) {
    return std::nullopt;
  }
  int total = std::stoi(Bytes(minutes)) * 60;
  if (!seconds.empty()) {
    int s = std::stoi(Bytes(seconds));
    if (s > 59) return std::nullopt;
    total += s;
  }
  if (total > kMaxIntervalSeconds) return std::nullopt;
  return total;
}

// Degrees "^" minutes and a hemisphere letter, or decimal degrees with an optional letter;
// `positive` and `negative` are the letters ("N", "S" or "E", "W"). In range of `limit`.
std::optional<double> ReadAngle(std::string_view text, char positive, char negative, double limit,
                                size_t degreeDigits) {
  if (text.empty()) return std::nullopt;
  double sign = 1;
  const char last = UpperAscii(text.back());
  const bool lettered = last == positive || last == negative;
  if (lettered) {
    if (last == negative) sign = -1;
    text.remove_suffix(1);
  }
  double degrees = 0;
  const size_t caret = text.find('^');
  if (caret != std::string_view::npos) {
    if (!lettered) return std::nullopt;  // "49^03.50" alone names no hemisphere
    std::string_view whole = text.substr(0, caret);
    std::string_view minutesText = text.substr(caret + 1);
    if (!AllDigits(whole) || whole.size() > degreeDigits) return std::nullopt;
    if (minutesText.empty() || minutesText.front() == '-' || minutesText.front() == '+') {
      return std::nullopt;
    }
    std::optional<double> minutes = ReadDecimal(minutesText);
    if (!minutes || *minutes >= 60) return std::nullopt;
    degrees = std::stoi(Bytes(whole)) + *minutes / 60;
  } else {
    if (lettered && !text.empty() && (text.front() == '-' || text.front() == '+')) {
      return std::nullopt;  // a sign and a letter say the hemisphere twice
    }
    std::optional<double> value = ReadDecimal(text);
    if (!value) return std::nullopt;
    degrees = *value;
  }
  degrees *= sign;
  if (!(degrees >= -limit && degrees <= limit)) return std::nullopt;  // NaN too
  return degrees;
}

// The names the symbol= setting knows, and what each stands for.
struct NamedSymbol {
  std::string_view name;
  Symbol symbol;
};
constexpr NamedSymbol kSymbolNames[] = {
    {"DIGI", {'/', '#'}},      // digipeater
    {"IGATE", {'I', '&'}},     // iGate: the gateway symbol with overlay I
    {"HOUSE", {'/', '-'}},     // a fixed station
    {"REPEATER", {'/', 'r'}},  // a voice repeater
};

bool IsOverlay(char c) { return IsDigit(c) || (c >= 'A' && c <= 'Z'); }

// Information bytes a beacon may carry: no control byte (a CR or LF would end the line on a
// TNC link or APRS-IS), and neither FEND nor FESC, which would cut the frame on a KISS link.
bool SafeText(std::string_view text) {
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7F || c == 0xC0 || c == 0xDB) return false;
  }
  return true;
}

// One via= entry, a call of one to six letters and digits with an optional SSID 0 to 15, in
// the form the monitor text writes it ("WIDE2-01" is "WIDE2-1", "RELAY-0" is "RELAY");
// nothing when it is not one.
std::optional<Bytes> ViaEntry(std::string_view entry) {
  const size_t dash = entry.find('-');
  std::string_view call = entry.substr(0, dash);
  if (call.empty() || call.size() > 6) return std::nullopt;
  for (char c : call) {
    if (!IsDigit(c) && !(c >= 'A' && c <= 'Z')) return std::nullopt;
  }
  if (dash == std::string_view::npos) return Bytes(call);
  std::string_view ssidText = entry.substr(dash + 1);
  if (!AllDigits(ssidText) || ssidText.size() > 2) return std::nullopt;
  const int ssid = std::stoi(Bytes(ssidText));
  if (ssid > 15) return std::nullopt;
  return ssid == 0 ? Bytes(call) : Bytes(call) + "-" + std::to_string(ssid);
}

std::optional<std::string> ReadVia(std::string_view value, Bytes& via) {
  const Bytes upper = UpperAscii(value);
  via.clear();
  if (upper.empty()) return std::nullopt;
  int entries = 0;
  size_t start = 0;
  while (true) {
    const size_t comma = upper.find(',', start);
    std::string_view entry = std::string_view(upper).substr(start, comma - start);
    std::optional<Bytes> canonical = ViaEntry(entry);
    if (!canonical) {
      return "the digipeater " + Quote(entry) +
             " is not a call of one to six letters and digits with an SSID of 0 to 15";
    }
    if (++entries > kMaxViaEntries) return "a path holds at most 8 digipeaters";
    if (!via.empty()) via += ',';
    via += *canonical;
    if (comma == Bytes::npos) return std::nullopt;
    start = comma + 1;
  }
}

std::optional<std::string> ReadSendTo(std::string_view value, SendTo& sendTo) {
  sendTo = {};
  Bytes upper = UpperAscii(value);
  size_t start = 0;
  while (true) {
    const size_t comma = upper.find(',', start);
    std::string_view item = std::string_view(upper).substr(start, comma - start);
    if (item == "A") {
      sendTo.portA = true;
    } else if (item == "B") {
      sendTo.portB = true;
    } else if (item == "IS" || item == "IG") {
      sendTo.internet = true;
    } else {
      return "the destination " + Quote(item) +
             " is none of A, B (the links) and IS (APRS-IS); list several with commas: A,IS";
    }
    if (comma == Bytes::npos) return std::nullopt;
    start = comma + 1;
  }
}

std::optional<int> ReadDirection(std::string_view value) {
  static constexpr std::string_view kPoints[] = {"NE", "E", "SE", "S", "SW", "W", "NW", "N"};
  Bytes upper = UpperAscii(value);
  for (int i = 0; i < 8; ++i) {
    if (upper == kPoints[i]) return i + 1;
  }
  std::optional<double> degrees = ReadDecimal(value);
  if (!degrees || *degrees < 0 || *degrees > 360 || util::Remainder(*degrees, 45) != 0) {
    return std::nullopt;
  }
  const std::optional<int> code = util::WholeNumber<int>(*degrees / 45);  // 0 to 8, exact
  if (!code) return std::nullopt;
  return *code == 0 ? 8 : *code;  // 0 and 360 degrees are both north
}

// The keys Dire Wolf knows that these beacons do not take, and why.
struct Unsupported {
  std::string_view key;
  std::string_view why;
};
constexpr Unsupported kUnsupported[] = {
    {"SLOT", "time slots are not supported; use delay= and every="},
    {"DEST", "beacons go to APRS, the destination of the station's own frames"},
    {"SOURCE", "beacons come from the station's own call"},
    {"INFOCMD", "the station runs no commands from its settings; write the text in info="},
    {"COMMENTCMD", "the station runs no commands from its settings; write the text in comment="},
    {"COMPRESS", "compressed positions are not supported; leave it out"},
    {"ALT", "altitude is not supported; leave it out"},
    {"AMBIGUITY", "position ambiguity is not supported; leave it out"},
    {"ZONE", "UTM coordinates are not supported; use lat= and long="},
    {"EASTING", "UTM coordinates are not supported; use lat= and long="},
    {"NORTHING", "UTM coordinates are not supported; use lat= and long="},
    {"FREQ", "frequencies are not supported; write them in comment="},
    {"TONE", "frequencies are not supported; write them in comment="},
    {"OFFSET", "frequencies are not supported; write them in comment="},
    {"OBJNAME", "objects are not supported"},
};

BeaconParse Fail(std::string error) {
  BeaconParse out;
  out.error = std::move(error);
  return out;
}

}  // namespace

std::optional<double> ParseLatitude(std::string_view text) {
  return ReadAngle(text, 'N', 'S', 90, 2);
}

std::optional<double> ParseLongitude(std::string_view text) {
  return ReadAngle(text, 'E', 'W', 180, 3);
}

std::optional<Symbol> ParseSymbol(std::string_view text) {
  Bytes upper = UpperAscii(text);
  for (const NamedSymbol& named : kSymbolNames) {
    if (upper == named.name) return named.symbol;
  }
  if (text.size() != 2) return std::nullopt;
  const char table = text[0];
  const char code = text[1];
  if (table != '/' && table != '\\' && !IsOverlay(table)) return std::nullopt;
  if (code < '!' || code > '~') return std::nullopt;
  return Symbol{table, code};
}

BeaconParse ParseBeaconLine(std::string_view line) {
  Words words = SplitWords(line);
  if (!words.error.empty()) return Fail(words.error);
  if (words.list.empty()) return Fail("the line is empty; begin it with PBEACON or CBEACON");

  BeaconSettings settings;
  const Word& first = words.list.front();
  const Bytes keyword = UpperAscii(first.text);
  if (keyword == "PBEACON") {
    settings.kind = BeaconKind::kPosition;
  } else if (keyword == "CBEACON") {
    settings.kind = BeaconKind::kCustom;
  } else {
    return Fail(Quote(first.text) + ": begin the line with PBEACON or CBEACON");
  }
  const bool position = settings.kind == BeaconKind::kPosition;

  std::vector<Bytes> seen;
  bool hasLatitude = false;
  bool hasLongitude = false;
  bool hasInfo = false;
  std::optional<char> overlay;
  Phg phg;
  bool hasPhg = false;

  for (size_t i = 1; i < words.list.size(); ++i) {
    const Word& word = words.list[i];
    const std::string where = Quote(word.text) + ": ";
    if (word.text.find('=') == Bytes::npos) {
      return Fail(where + "write each setting as key=value");
    }
    Bytes key = word.key == "LON" ? Bytes("LONG") : word.key;
    for (const Bytes& other : seen) {
      if (other == key) return Fail(where + "given twice; keep one");
    }
    seen.push_back(key);
    for (const Unsupported& unsupported : kUnsupported) {
      if (key == unsupported.key) return Fail(where + std::string(unsupported.why));
    }
    const Bytes& value = word.value;

    if (key == "DELAY" || key == "EVERY") {
      std::optional<int> seconds = ReadMinutes(value);
      if (!seconds) {
        return Fail(where + "write minutes (10) or minutes:seconds (0:30), up to a day");
      }
      if (key == "DELAY") {
        settings.delaySeconds = *seconds;
      } else if (*seconds == 0) {
        return Fail(where + "a beacon cannot be sent all the time; give minutes (every=30)");
      } else {
        settings.everySeconds = *seconds;
      }
    } else if (key == "VIA") {
      if (auto error = ReadVia(value, settings.via)) return Fail(where + *error);
    } else if (key == "SENDTO") {
      if (auto error = ReadSendTo(value, settings.sendTo)) return Fail(where + *error);
    } else if (key == "INFO" && !position) {
      if (value.empty())
        return Fail(where + "the information field is empty; write it after info=");
      if (!SafeText(value)) {
        return Fail(where + "control bytes, 0xC0 and 0xDB cannot go in a beacon; write text");
      }
      settings.info = value;
      hasInfo = true;
    } else if (key == "LAT" && position) {
      std::optional<double> latitude = ParseLatitude(value);
      if (!latitude) {
        return Fail(where +
                    "write the latitude as 49^03.50N or 49.0583 (south negative), 90 degrees "
                    "at most");
      }
      settings.latitude = *latitude;
      hasLatitude = true;
    } else if (key == "LONG" && position) {
      std::optional<double> longitude = ParseLongitude(value);
      if (!longitude) {
        return Fail(where +
                    "write the longitude as 072^01.75W or -72.03 (west negative), 180 degrees "
                    "at most");
      }
      settings.longitude = *longitude;
      hasLongitude = true;
    } else if (key == "SYMBOL" && position) {
      std::optional<Symbol> symbol = ParseSymbol(value);
      if (!symbol) {
        return Fail(where +
                    "unknown symbol; name one of digi, igate, house, repeater, or give the table "
                    "and code (/#, \\&)");
      }
      settings.symbol = *symbol;
    } else if (key == "OVERLAY" && position) {
      if (value.size() != 1 || !IsOverlay(UpperAscii(value[0]))) {
        return Fail(where + "an overlay is one letter or digit");
      }
      overlay = UpperAscii(value[0]);
    } else if (key == "COMMENT" && position) {
      if (!SafeText(value)) {
        return Fail(where + "control bytes, 0xC0 and 0xDB cannot go in a beacon; write text");
      }
      settings.comment = value;
    } else if ((key == "POWER" || key == "HEIGHT" || key == "GAIN") && position) {
      std::optional<double> number = ReadDecimal(value);
      if (!number || *number < 0) return Fail(where + "write a number, 0 or more");
      if (key == "POWER") phg.watts = *number;
      if (key == "HEIGHT") phg.feet = *number;
      if (key == "GAIN") {
        if (*number > 9) return Fail(where + "the gain is written in dB from 0 to 9");
        phg.gainDb = *number;
      }
      hasPhg = true;
    } else if (key == "DIR" && position) {
      std::optional<int> direction = ReadDirection(value);
      if (!direction) {
        return Fail(where +
                    "name the direction (N, NE, E, SE, S, SW, W, NW) or give degrees "
                    "in steps of 45; leave it out for an omnidirectional antenna");
      }
      phg.direction = *direction;
      hasPhg = true;
    } else if (key == "MESSAGING" && position) {
      if (value != "0" && value != "1") return Fail(where + "write messaging=1 or messaging=0");
      settings.messaging = value == "1";
    } else {
      return Fail(where + "unknown setting for " + (position ? "PBEACON" : "CBEACON") +
                  (position ? "; it takes delay, every, via, sendto, lat, long, symbol, overlay, "
                              "comment, power, height, gain, dir, messaging"
                            : "; it takes delay, every, via, sendto, info"));
    }
  }

  if (position) {
    if (!hasLatitude || !hasLongitude) {
      return Fail("PBEACON: the position is missing; give lat= and long=");
    }
    // An overlay stands in the table place: it puts the symbol on the alternate table.
    if (overlay) settings.symbol.table = *overlay;
    if (hasPhg) settings.phg = phg;
    // "!", the position, the symbol (20 bytes), "PHGphgd" (7) and the comment.
    const size_t length = 20 + (hasPhg ? 7 : 0) + settings.comment.size();
    if (length > igate::kMaxRfInfo) {
      return Fail("PBEACON: the comment makes the information field " + std::to_string(length) +
                  " bytes, more than a frame carries (256); shorten it");
    }
  } else {
    if (!hasInfo) return Fail("CBEACON: the information field is missing; give info=");
    if (settings.info.size() > igate::kMaxRfInfo) {
      return Fail("CBEACON: info= is " + std::to_string(settings.info.size()) +
                  " bytes, more than a frame carries (256); shorten it");
    }
  }
  BeaconParse out;
  out.settings = std::move(settings);
  return out;
}

namespace {
TelemetryParse FailTelemetry(std::string error) {
  TelemetryParse out;
  out.error = std::move(error);
  return out;
}
}  // namespace

TelemetryParse ParseTelemetryLine(std::string_view line) {
  Words words = SplitWords(line);
  if (!words.error.empty()) return FailTelemetry(words.error);
  if (words.list.empty() || UpperAscii(words.list.front().text) != "TELEMETRY") {
    return FailTelemetry("begin the line with TELEMETRY");
  }
  TelemetrySettings settings;
  std::vector<Bytes> seen;
  for (size_t i = 1; i < words.list.size(); ++i) {
    const Word& word = words.list[i];
    const std::string where = Quote(word.text) + ": ";
    if (word.text.find('=') == Bytes::npos) {
      return FailTelemetry(where + "write each setting as key=value");
    }
    const Bytes& key = word.key;
    for (const Bytes& other : seen) {
      if (other == key) return FailTelemetry(where + "given twice; keep one");
    }
    seen.push_back(key);
    const Bytes value = UpperAscii(word.value);
    if (key == "PORT") {
      if (value != "A" && value != "B") {
        return FailTelemetry(where + "name the RF link reported: port=A or port=B");
      }
      settings.link = value[0];
    } else if (key == "CALL") {
      if (!igate::IsAprsIsAddress(value)) {
        return FailTelemetry(where + "write a call of 1 to 9 letters, digits and -");
      }
      settings.call = value;
    } else if (key == "DELAY" || key == "EVERY") {
      std::optional<int> seconds = ReadMinutes(value);
      if (!seconds) {
        return FailTelemetry(where + "write minutes (10) or minutes:seconds (0:30), up to a day");
      }
      if (key == "DELAY") {
        settings.delaySeconds = *seconds;
      } else if (*seconds == 0) {
        return FailTelemetry(where + "reports cannot be sent all the time; give minutes (every=10)");
      } else {
        settings.everySeconds = *seconds;
      }
    } else if (key == "VIA") {
      if (auto error = ReadVia(value, settings.via)) return FailTelemetry(where + *error);
    } else if (key == "SENDTO") {
      if (auto error = ReadSendTo(value, settings.sendTo)) return FailTelemetry(where + *error);
    } else {
      return FailTelemetry(where +
                           "unknown setting for TELEMETRY; it takes port, call, delay, every, "
                           "via, sendto");
    }
  }
  if (!settings.call.empty() && (settings.sendTo.portA || settings.sendTo.portB)) {
    return FailTelemetry(
        "TELEMETRY: a report on RF comes from the station's own call; leave call= out or "
        "send to IS alone");
  }
  TelemetryParse out;
  out.settings = std::move(settings);
  return out;
}

}  // namespace skyrelay::beacon
