// Calendar dates of the proleptic Gregorian calendar as day numbers (days since 1970-01-01)
// and back, for the event log's UTC times and the report's dated logs.
#pragma once

#include <cstdint>

namespace skyrelay::util {

inline constexpr int64_t kSecondsPerDay = 86400;

struct CivilDate {
  int64_t year = 1970;
  int month = 1;  // 1-12
  int day = 1;    // 1-31
};

CivilDate CivilFromDays(int64_t days);
int64_t DaysFromCivil(int64_t year, int month, int day);

}  // namespace skyrelay::util
