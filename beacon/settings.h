// The station's own beacons as its operator writes them, one line each in Dire Wolf's words:
// PBEACON (a position: lat=, long=, symbol=, comment=, PHG) and CBEACON (info=, any
// information field), each with delay=, every=, via= and sendto=. Pure: the raw line in (its
// case kept, for comment= and info=), typed settings or one message saying what is wrong out.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "beacon/telemetry.h"
#include "util/bytes.h"

namespace skyrelay::beacon {

enum class BeaconKind { kPosition, kCustom };

// Where a beacon goes: the RF links A and B, APRS-IS.
struct SendTo {
  bool portA = false;
  bool portB = false;
  bool internet = false;
  bool operator==(const SendTo&) const = default;
};

// The letters of the RF links `sendTo` names: "", "A", "B" or "AB".
inline std::string RfLetters(const SendTo& sendTo) {
  return std::string(sendTo.portA ? "A" : "") + (sendTo.portB ? "B" : "");
}

// An APRS symbol: the table character ("/" primary, "\" alternate, or an overlay "0"-"9",
// "A"-"Z" on the alternate table) and the symbol code.
struct Symbol {
  char table = '/';
  char code = '#';
  bool operator==(const Symbol&) const = default;
};

// Power, effective antenna height and gain, as written: the PHG text encodes them.
struct Phg {
  double watts = 0;
  double feet = 10;   // height above average terrain
  double gainDb = 0;  // 0 to 9
  int direction = 0;  // 0 omnidirectional, 1 to 8 for 45 to 360 degrees (8 north)
  bool operator==(const Phg&) const = default;
};

// Defaults as Dire Wolf has them: the first beacon a minute after start, then every ten.
constexpr int kDefaultDelaySeconds = 60;
constexpr int kDefaultEverySeconds = 600;
// The longest wait either of them may name: a day.
constexpr int kMaxIntervalSeconds = 24 * 60 * 60;
// The most digipeaters an AX.25 path holds.
constexpr int kMaxViaEntries = 8;

struct BeaconSettings {
  BeaconKind kind = BeaconKind::kPosition;
  int delaySeconds = kDefaultDelaySeconds;  // from start to the first beacon
  int everySeconds = kDefaultEverySeconds;  // between two beacons
  Bytes via;  // "WIDE1-1,WIDE2-1", as the monitor text writes it (upper case, no "-0"); empty: none
  SendTo sendTo{true, false, false};  // port A unless sendto= says otherwise
  // kPosition
  double latitude = 0;   // degrees, north positive
  double longitude = 0;  // degrees, east positive
  Symbol symbol;
  std::optional<Phg> phg;  // present when power=, height=, gain= or dir= is given
  bool messaging = false;  // "=" instead of "!": the station takes APRS messages
  Bytes comment;           // as written, case kept
  // kCustom
  Bytes info;  // the whole information field, as written
};

struct BeaconParse {
  std::optional<BeaconSettings> settings;
  std::string error;  // when there are no settings: what is wrong, naming the word
};

// One settings line: "PBEACON" or "CBEACON" (any case), then words key=value split at blanks
// and tabs. A value may be quoted, or partly quoted ("a b" keeps its blank; "" inside quotes
// is one "). Keys are read in any case; every value but comment= and info= too. Errors name
// the word as written (escaped, cut short) and what it should be.
BeaconParse ParseBeaconLine(std::string_view line);

// A latitude or longitude as Dire Wolf takes it: degrees "^" minutes and the hemisphere
// letter ("49^03.50N", "072^01.75W"), or decimal degrees ("49.0583", "-72.03", "49.0583N").
// Nothing when the text is neither or lies beyond 90 (180 for a longitude) degrees.
std::optional<double> ParseLatitude(std::string_view text);
std::optional<double> ParseLongitude(std::string_view text);

// A symbol= value: a name ("digi", "igate", "house", "wx", any case) or the table character
// and the code ("/#", "\&", "S#"). Nothing for an unknown name or a malformed pair.
std::optional<Symbol> ParseSymbol(std::string_view text);

// The station's channel figures as telemetry, one TELEMETRY line per RF link reported:
// "TELEMETRY port=A every=10 sendto=IS". Dire Wolf's TBEACON is a tracker's position beacon,
// so these reports have a keyword of their own: a TBEACON line moved over from Dire Wolf is
// refused as a beacon, never taken as telemetry.
struct TelemetrySettings {
  char link = 'A';           // port=: the RF link whose figures are reported
  Bytes call;                // call=: the reports' source, upper case; empty: the station's call
  int delaySeconds = kDefaultDelaySeconds;
  int everySeconds = kTelemetryPeriodSeconds;  // every=: the period the figures are scaled to
  Bytes via;                 // for RF: as BeaconSettings::via
  SendTo sendTo{false, false, true};  // APRS-IS unless sendto= names a link too
  bool operator==(const TelemetrySettings&) const = default;
};

struct TelemetryParse {
  std::optional<TelemetrySettings> settings;
  std::string error;
};

// One "TELEMETRY" line (any case), words key=value as for the beacons: port=, call=, delay=,
// every=, via=, sendto=. A report sent on RF comes from the station's own call, so call=
// goes with sendto=IS alone.
TelemetryParse ParseTelemetryLine(std::string_view line);

}  // namespace skyrelay::beacon
