// Compiled for size: a beacon is built now and then.
#include "beacon/position.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "util/whole.h"

namespace skyrelay::beacon {
namespace {

// |degrees| in whole hundredths of a minute, rounded half away from zero: 6000 per degree.
// Working in one whole number lets the carry run from the hundredths into the degrees. An
// angle is read within 180 degrees; anything no setting lets through (NaN, past 10^15
// degrees) is written as 0 rather than converted out of range.
long long Hundredths(double degrees) {
  const double magnitude = degrees < 0 ? -degrees : degrees;
  return util::WholeNumber<long long>(util::Round(magnitude * 6000.0)).value_or(0);
}

Bytes AngleText(double degrees, int degreeDigits, char positive, char negative) {
  const long long total = Hundredths(degrees);
  const long long whole = total / 6000;
  const long long minutes = (total % 6000) / 100;
  const long long hundredths = total % 100;
  char buffer[32];  // 16 digits of degrees at most, from a total below 2^63
  std::snprintf(buffer, sizeof buffer, "%0*lld%02lld.%02lld%c", degreeDigits, whole, minutes,
                hundredths, total != 0 && degrees < 0 ? negative : positive);
  return buffer;
}

// Power p^2 W: the code is the p nearest sqrt(W), so it steps up where sqrt(W) reaches
// p + 0.5, that is where W reaches (p + 0.5)^2 (exact in a double); the last step is 9.
// NaN and what is below 0.25 W are 0.
int PowerCode(double watts) {
  int code = 0;
  while (code < 9 && watts >= (code + 0.5) * (code + 0.5)) ++code;
  return code;
}

// Height 10 x 2^h ft: the code is the h nearest log2(ft / 10), so it steps up where ft
// reaches 10 x 2^(h + 0.5) = 10 sqrt(2) x 2^h (each threshold kPhgHeightStepFeet doubled h
// times, which is exact); the last step is 9. Below 10 ft (and 0, and NaN) the code is 0.
int HeightCode(double feet) {
  int code = 0;
  double step = kPhgHeightStepFeet;
  while (code < 9 && feet >= step) {
    ++code;
    step *= 2;
  }
  return code;
}

// Gain in whole dB, a half going up; past 9 dB (or 0) the nearest end.
int GainCode(double db) {
  const std::optional<long long> code = util::WholeNumber<long long>(util::Round(db));
  if (!code) return db > 0 ? 9 : 0;
  return static_cast<int>(std::clamp(*code, 0LL, 9LL));
}

}  // namespace

Bytes LatitudeText(double degrees) { return AngleText(degrees, 2, 'N', 'S'); }

Bytes LongitudeText(double degrees) { return AngleText(degrees, 3, 'E', 'W'); }

Bytes PhgText(const Phg& phg) {
  Bytes text = "PHG";
  text += static_cast<char>('0' + PowerCode(phg.watts));
  text += static_cast<char>('0' + HeightCode(phg.feet));
  text += static_cast<char>('0' + GainCode(phg.gainDb));
  text += static_cast<char>('0' + std::clamp(phg.direction, 0, 8));
  return text;
}

Phg PhgAsSent(const Phg& phg) {
  const int p = PowerCode(phg.watts);
  return Phg{static_cast<double>(p * p), 10.0 * (1 << HeightCode(phg.feet)),
             static_cast<double>(GainCode(phg.gainDb)), std::clamp(phg.direction, 0, 8)};
}

Bytes PositionInfo(const BeaconSettings& settings) {
  Bytes info(1, settings.messaging ? '=' : '!');
  info += LatitudeText(settings.latitude);
  info += settings.symbol.table;
  info += LongitudeText(settings.longitude);
  info += settings.symbol.code;
  if (settings.phg) info += PhgText(*settings.phg);
  info += settings.comment;
  return info;
}

Bytes BeaconInfo(const BeaconSettings& settings) {
  return settings.kind == BeaconKind::kPosition ? PositionInfo(settings) : settings.info;
}

}  // namespace skyrelay::beacon
