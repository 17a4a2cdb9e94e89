/*
 * Converts between a count of days from 1970-01-01 and a Gregorian year, month and day, both ways
 * by integer arithmetic on years that start in March.
 */
#include "util/civil_date.h"

namespace skyrelay::util {

// Eras of 400 years (146097 days) from 0000-03-01, so the leap day ends each year of the era.
CivilDate CivilFromDays(int64_t z) {
  z += 719468;
  // Division truncates toward zero; the shift makes day -1 fall in era -1, not 0.
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  CivilDate date;
  date.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  date.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  date.year = static_cast<int64_t>(yoe) + era * 400 + (date.month <= 2);
  return date;
}

int64_t DaysFromCivil(int64_t y, int m, int d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  // March counts as month 0 and February as 11, so January gives (153 * 10 + 2) / 5 = 306 days.
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

}  // namespace skyrelay::util
