// Compiled for size: a beacon is built now and then.
#include "beacon/position.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace skyrelay::beacon {
namespace {

// |degrees| in whole hundredths of a minute, rounded half away from zero: 6000 per degree.
// Working in one whole number lets the carry run from the hundredths into the degrees.
long long Hundredths(double degrees) { return std::llround(std::fabs(degrees) * 6000.0); }

Bytes AngleText(double degrees, int degreeDigits, char positive, char negative) {
  const long long total = Hundredths(degrees);
  const long long whole = total / 6000;
  const long long minutes = (total % 6000) / 100;
  const long long hundredths = total % 100;
  char buffer[24];
  std::snprintf(buffer, sizeof buffer, "%0*lld%02lld.%02lld%c", degreeDigits, whole, minutes,
                hundredths, total != 0 && degrees < 0 ? negative : positive);
  return buffer;
}

int Clamp(long long code) { return static_cast<int>(std::clamp(code, 0LL, 9LL)); }

int PowerCode(double watts) { return Clamp(std::llround(std::sqrt(watts))); }

// Height 10 x 2^h ft; below 10 ft (and 0) the code is 0.
int HeightCode(double feet) {
  if (feet <= 10) return 0;
  return Clamp(std::llround(std::log2(feet / 10)));
}

int GainCode(double db) { return Clamp(std::llround(db)); }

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
