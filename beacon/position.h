// The information field of a position beacon: an uncompressed APRS position with its symbol,
// the PHG figures and the comment ("!4903.50N/07201.75W#PHG5360 comment"). Pure.
#pragma once

#include "beacon/settings.h"
#include "util/bytes.h"

namespace skyrelay::beacon {

// "DDMM.hhN": degrees and minutes rounded to the nearest hundredth of a minute, a carry going
// into the degrees (49.999999 is "5000.00N", never "4960.00N"); "N" for 0 and north.
Bytes LatitudeText(double degrees);
// "DDDMM.hhE", the same way; "E" for 0 and east.
Bytes LongitudeText(double degrees);

// 10 x 2^0.5 ft, the height where the PHG height code steps from 0 to 1; each later step is
// twice the one before. The double nearest 10 sqrt(2), which lies above it, so a height
// reaches a step exactly when it lies above 10 x 2^(h + 0.5).
inline constexpr double kPhgHeightStepFeet = 14.142135623730951;
// The height from which the code would be 10 or more: 10 x 2^9.5 ft, the ninth step.
inline constexpr double kPhgHeightBeyondFeet = kPhgHeightStepFeet * 512;

// The PHG digits of `phg`, each code as near as the code allows: power sqrt(W) (0 to 9, so
// 0 to 81 W, more written as 81), height log2(ft / 10) (0 to 9, so 10 to 5120 ft), gain in
// dB, direction in 45 degree steps: "PHG5132".
Bytes PhgText(const Phg& phg);
// The watts, feet and dB the PHG text stands for (what a reader of the beacon sees).
Phg PhgAsSent(const Phg& phg);

// The whole information field of a position beacon: "!" (or "=" with messaging), latitude,
// symbol table, longitude, symbol code, PHG when set, the comment.
Bytes PositionInfo(const BeaconSettings& settings);

// The information field of any beacon: PositionInfo, or a custom beacon's info as written.
Bytes BeaconInfo(const BeaconSettings& settings);

}  // namespace skyrelay::beacon
