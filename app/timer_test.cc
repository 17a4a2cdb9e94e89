#include "app/timer.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace skyrelay::app {
namespace {

constexpr int64_t kOrigin = 5'000'000'000;
// 18 * 65536 / 1193180 s in nanoseconds, rounded down.
constexpr int64_t kPeriod = 988'658'877;

TEST(PeriodicTimer, FiresOncePerPeriodFromArming) {
  PeriodicTimer timer;
  EXPECT_FALSE(timer.TakeDue(kOrigin));
  timer.Arm(kOrigin);
  EXPECT_EQ(timer.NextDue(), kOrigin + kPeriod);
  EXPECT_FALSE(timer.TakeDue(kOrigin + kPeriod - 1));
  EXPECT_TRUE(timer.TakeDue(kOrigin + kPeriod));
  EXPECT_FALSE(timer.TakeDue(kOrigin + kPeriod));
  EXPECT_TRUE(timer.TakeDue(kOrigin + 2 * kPeriod + 1));
}

TEST(PeriodicTimer, EventsDueTogetherMerge) {
  PeriodicTimer timer;
  timer.Arm(kOrigin);
  // Five periods pass before anyone looks: one event, and the next is the sixth.
  EXPECT_TRUE(timer.TakeDue(kOrigin + 5 * kPeriod + 10));
  EXPECT_FALSE(timer.TakeDue(kOrigin + 5 * kPeriod + 20));
  EXPECT_GT(timer.NextDue(), kOrigin + 5 * kPeriod + 20);
  EXPECT_LE(timer.NextDue(), kOrigin + 6 * kPeriod + 6);  // kPeriod is rounded down
}

// Catching up takes the events one at a time, each with its own due time, where TakeDue
// would merge them.
TEST(PeriodicTimer, TakeOneHandsOutEachDueEventInTurn) {
  PeriodicTimer timer;
  EXPECT_EQ(timer.TakeOne(kOrigin + 10 * kPeriod), std::nullopt);  // not armed
  timer.Arm(kOrigin);
  const int64_t now = kOrigin + 3 * kPeriod + 5;
  std::vector<int64_t> due;
  while (std::optional<int64_t> at = timer.TakeOne(now)) due.push_back(*at);
  ASSERT_EQ(due.size(), 3u);
  for (int k = 1; k <= 3; ++k) EXPECT_EQ(due[k - 1], timer.DueTime(k));
  EXPECT_EQ(timer.nextEvent(), 4);
  EXPECT_FALSE(timer.TakeDue(now));
}

// The last event due is exact at every due time, however far from arming.
TEST(PeriodicTimer, LastDueIsTheEventDueAtOrBeforeNow) {
  PeriodicTimer timer;
  timer.Arm(kOrigin);
  EXPECT_EQ(timer.LastDue(kOrigin), 0);  // none due yet
  for (int64_t k : {int64_t{1}, int64_t{2}, int64_t{59659}, int64_t{3641}, int64_t{87393},
                    int64_t{7865200}, int64_t{7865201}}) {
    SCOPED_TRACE(k);
    EXPECT_EQ(timer.LastDue(timer.DueTime(k)), k);
    EXPECT_EQ(timer.LastDue(timer.DueTime(k) - 1), k - 1);
  }
  // Taking events moves the start of what is due, not the end.
  ASSERT_TRUE(timer.TakeOne(kOrigin + 3 * kPeriod + 5));
  EXPECT_EQ(timer.LastDue(kOrigin + 3 * kPeriod + 5), 3);
  EXPECT_EQ(timer.LastDue(kOrigin + kPeriod), 1);  // none due: nextEvent() - 1
}

TEST(PeriodicTimer, NoDriftOverMonths) {
  PeriodicTimer timer;
  timer.Arm(0);
  // 90 days of events: the k-th event falls at k * 18 * 65536 / 1193180 s exactly (to 1 ns).
  // k = 90 * 86400 * 1193180 / (18 * 65536) = 7865200 (rounded down); its time in whole ns,
  // k * 18 * 65536 * 10^9 / 1193180 rounded down, worked out exactly beforehand (the product
  // needs more than 64 bits, which 32-bit targets cannot hold).
  const int64_t exact = 7'775'999'806'902'562;
  EXPECT_TRUE(timer.TakeDue(exact - 1));
  EXPECT_EQ(timer.NextDue(), exact);
}

TEST(PeriodicTimer, EveryWholeSecondGetsAnEvent) {
  // The period is just under a second, so each second of the day sees at least one event.
  PeriodicTimer timer;
  timer.Arm(0);
  int64_t now = 0;
  int lastSecond = 0, doubles = 0;
  for (int events = 0; events < 5000; ++events) {
    now = timer.NextDue();
    ASSERT_TRUE(timer.TakeDue(now));
    int second = static_cast<int>(now / 1'000'000'000);
    ASSERT_LE(second - lastSecond, 1);
    if (second == lastSecond) ++doubles;
    lastSecond = second;
  }
  EXPECT_GT(doubles, 0);
}

}  // namespace
}  // namespace skyrelay::app
