#include "util/civil_date.h"

#include <gtest/gtest.h>

namespace skyrelay::util {
namespace {

TEST(CivilDate, KnownDaysAndTheWayBack) {
  struct Case {
    int64_t days;
    int64_t year;
    int month, day;
  };
  const Case cases[] = {
      {0, 1970, 1, 1},      {-1, 1969, 12, 31},   {11016, 2000, 2, 29}, {19782, 2024, 2, 29},
      {47541, 2100, 3, 1},  {-719468, 0, 3, 1},   {2932896, 9999, 12, 31},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.days);
    CivilDate date = CivilFromDays(c.days);
    EXPECT_EQ(date.year, c.year);
    EXPECT_EQ(date.month, c.month);
    EXPECT_EQ(date.day, c.day);
    EXPECT_EQ(DaysFromCivil(c.year, c.month, c.day), c.days);
  }
  // Every day of four centuries around the epoch goes there and back, one day after another.
  for (int64_t days = -73000; days <= 73000; ++days) {
    CivilDate date = CivilFromDays(days);
    ASSERT_EQ(DaysFromCivil(date.year, date.month, date.day), days);
    CivilDate next = CivilFromDays(days + 1);
    ASSERT_TRUE(next.day == date.day + 1 || next.day == 1) << days;
  }
}

}  // namespace
}  // namespace skyrelay::util
