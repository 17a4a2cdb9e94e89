// The identification of the real build/skyrelay across a stop: kill -STOP for several
// intervals, then kill -CONT. The KISS link on a pty shows what goes onto the channel, the
// event log when each identification was due.
#include <gtest/gtest.h>
#include <time.h>

#include <chrono>
#include <csignal>
#include <ostream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/harness.h"

namespace skyrelay::e2e {

// The console in test names and failure messages.
void PrintTo(Console console, std::ostream* out) {
  *out << (console == Console::kPipes ? "line mode" : "terminal");
}

namespace {

using Clock = std::chrono::system_clock;

const std::string kSetup("\xC0\x01\x32\xC0\r\xC0\x02\x3F\xC0\r\xC0\x03\x0A\xC0\r", 15);
constexpr int kInterval = 3;  // B: short, so that a stop spans several identifications

// Milliseconds since 1970, as the event log's times count them.
int64_t NowMillis() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch())
      .count();
}

// Where `millis` falls within its interval of the local day, in milliseconds (the station
// identifies on the local seconds of the day that are multiples of B).
int64_t PhaseOf(int64_t millis) {
  const time_t seconds = static_cast<time_t>(millis / 1000);
  tm local{};
  localtime_r(&seconds, &local);
  const int64_t secondOfDay = local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
  return (secondOfDay % kInterval) * 1000 + millis % 1000;
}

// Sleeps until the clock is `phaseMillis` into an interval, at least `afterMillis` from now.
int64_t SleepUntilPhase(int64_t phaseMillis, int64_t afterMillis) {
  int64_t at = NowMillis() + afterMillis;
  at += (phaseMillis - PhaseOf(at) + kInterval * 1000) % (kInterval * 1000);
  std::this_thread::sleep_until(Clock::time_point(std::chrono::milliseconds(at)));
  return at;
}

// Identification frames on the link: each one's information field ends in "/hh:mm".
size_t IdentificationFrames(const std::string& received) {
  static const std::regex ident("/[0-9]{2}:[0-9]{2}\xC0\r");
  return static_cast<size_t>(std::distance(
      std::sregex_iterator(received.begin(), received.end(), ident), std::sregex_iterator()));
}

// The time of every identification record in the event log, in milliseconds since 1970.
std::vector<int64_t> IdentificationTimes(const std::string& log) {
  static const std::regex record(
      "\"time\":\"([0-9]{4})-([0-9]{2})-([0-9]{2})T([0-9]{2}):([0-9]{2}):([0-9]{2})\\.([0-9]{3})"
      "Z\",\"kind\":\"identification\"");
  std::vector<int64_t> times;
  for (auto m = std::sregex_iterator(log.begin(), log.end(), record); m != std::sregex_iterator();
       ++m) {
    tm utc{};
    utc.tm_year = std::stoi((*m)[1]) - 1900;
    utc.tm_mon = std::stoi((*m)[2]) - 1;
    utc.tm_mday = std::stoi((*m)[3]);
    utc.tm_hour = std::stoi((*m)[4]);
    utc.tm_min = std::stoi((*m)[5]);
    utc.tm_sec = std::stoi((*m)[6]);
    times.push_back(static_cast<int64_t>(timegm(&utc)) * 1000 + std::stoi((*m)[7]));
  }
  return times;
}

// Stopped across three identifications, the station sends one when it runs again, the
// latest of them, and its record has the time it fell due; the next comes on schedule. In
// line mode it slept until the next identification; on a terminal it was woken every tick.
class IdentificationE2e : public ::testing::TestWithParam<Console> {};

TEST_P(IdentificationE2e, AStopAcrossSeveralIntervalsSendsOneIdentificationAfterIt) {
  ScratchDir dir;
  Pty com1;
  ASSERT_TRUE(com1.ok());
  ASSERT_TRUE(dir.Symlink("COM1", com1.slaveName()));
  ASSERT_TRUE(dir.WriteIni("MYCALL OWN-1\r\nCOMPORTA 1\r\nPORTA 2\r\nB " +
                           std::to_string(kInterval) + "\r\n"));
  Process station(dir.path(), {"--events", "events.jsonl"}, GetParam());
  ASSERT_TRUE(station.started());
  ASSERT_TRUE(com1.ReadUntil("\r\xC0\r", 10, kSetup.size())) << station.err();
  ASSERT_TRUE(station.ReadStdoutUntil("initalized", 10)) << station.err();

  // Stopped 1.5 s after a multiple of B (that one's identification is out by then) ...
  const int64_t stoppedAt = SleepUntilPhase(1500, 0);
  ASSERT_TRUE(station.Signal(SIGSTOP));
  // ... and continued 9 s later, 1.5 s after the third identification it slept through.
  const int64_t continuedAt = SleepUntilPhase(1500, 9000 - 100);
  ASSERT_GE(continuedAt - stoppedAt, 3 * kInterval * 1000);
  com1.DrainWaiting();
  com1.ClearReceived();
  ASSERT_TRUE(station.Signal(SIGCONT));
  const int64_t nextDue = continuedAt + kInterval * 1000 - 1500;

  // One identification at once; no other until the next multiple of B.
  EXPECT_TRUE(com1.ReadUntil([&] { return IdentificationFrames(com1.received()) >= 1; }, 1.3))
      << "no identification after the stop";
  com1.ReadUntil([] { return false; }, static_cast<double>(nextDue - NowMillis() - 200) / 1000);
  EXPECT_EQ(IdentificationFrames(com1.received()), 1u)
      << "identifications between the wake and the next multiple of B";
  // The next one on schedule: its tick falls within the second after its multiple of B.
  EXPECT_TRUE(com1.ReadUntil([&] { return IdentificationFrames(com1.received()) >= 2; }, 3.5));
  const int64_t nextSeenAt = NowMillis();
  EXPECT_GE(nextSeenAt, nextDue - 200);
  EXPECT_LT(nextSeenAt, nextDue + 2000);
  EXPECT_EQ(IdentificationFrames(com1.received()), 2u);

  ASSERT_TRUE(station.Signal(SIGTERM));
  ExitStatus status = station.WaitOrKill(10);
  EXPECT_TRUE(status.exited && status.code == 0) << Describe(status) << station.err();

  // The identification sent after the stop is recorded at the multiple of B it fell due on,
  // 1.5 s before the station ran again; none other is recorded while it was stopped.
  std::vector<int64_t> whileStopped;
  for (int64_t at : IdentificationTimes(ReadFile(dir.path() + "/events.jsonl"))) {
    if (at > stoppedAt && at < continuedAt + 1000) whileStopped.push_back(at);
  }
  ASSERT_EQ(whileStopped.size(), 1u) << station.out();
  EXPECT_LT(PhaseOf(whileStopped[0]), 1000);
  EXPECT_GE(whileStopped[0], continuedAt - 1500);
  EXPECT_LT(whileStopped[0], continuedAt - 500);
}

INSTANTIATE_TEST_SUITE_P(Consoles, IdentificationE2e,
                         ::testing::Values(Console::kPipes, Console::kTerminal),
                         [](const ::testing::TestParamInfo<Console>& info) {
                           return info.param == Console::kPipes ? "LineMode" : "Terminal";
                         });

}  // namespace
}  // namespace skyrelay::e2e
