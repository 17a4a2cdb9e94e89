// Compiled for size: this code runs at start-up or now and then, off the path a heard frame takes.
#include "repeater/identification.h"

#include <cmath>

#include "ax25/address.h"
#include "util/load_figure.h"
#include "util/number_text.h"
#include "util/whole.h"
#include "util/console_text.h"

namespace skyrelay::repeater {

namespace {

constexpr int kSecondsPerDay = 86400;

Bytes TwoDigits(int n) { return Bytes{static_cast<char>('0' + n / 10), static_cast<char>('0' + n % 10)}; }

Bytes FormatClock(int seconds) {
  return TwoDigits(seconds / 3600) + ":" + TwoDigits(seconds / 60 % 60) + ":" + TwoDigits(seconds % 60);
}

}  // namespace

ClockReading ReadClock(double t) {
  if (!(t >= 0) || !std::isfinite(t)) t = 0;
  t = util::Remainder(t, kSecondsPerDay);
  // A half second or more rounds up, carrying into minutes and hours; past 23:59:59.5 the
  // clock reads midnight, as it will a moment later.
  int rounded = util::WholeNumber<int>(util::Floor(t + 0.5)).value_or(0) % kSecondsPerDay;
  return ClockReading{static_cast<float>(util::Floor(t)), FormatClock(rounded)};
}

bool IdentifiesAt(const IdentificationSettings& settings, float tickSecond) {
  return util::IsWholeMultiple(tickSecond, settings.interval);
}

Identification Identify(const IdentificationSettings& settings,
                        const std::array<float, ax25::kSubPorts>& counters,
                        std::string_view clockText) {
  Identification ident;
  const Bytes& mask = settings.reportMask;
  Bytes text;
  for (int p = 0; p < ax25::kSubPorts; ++p) {
    if (!ax25::ReportsOn(mask, p)) continue;
    // Appended piece by piece ("/" + text trips a false -Wrestrict of GCC 12 at -O3).
    text += '/';
    ident.figures[p] = util::LoadFigure(counters[p], settings.interval);
    text += util::NumberText(ident.figures[p]);
    ident.reported[p] = true;
  }
  text += '/';
  text += Slice(clockText, 1, 5);
  ident.line = text::kIdentifying + text;
  const Bytes& beacon = settings.beaconFrame;
  ident.frame = Slice(beacon, 1, static_cast<int>(beacon.size()) - 1) + text + ax25::kFend;
  return ident;
}

}  // namespace skyrelay::repeater
