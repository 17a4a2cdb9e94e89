#include "app/station.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "app/station.h"
#include "tests/support/fake_platform.h"
#include "util/failure_text.h"

namespace skyrelay::app {
namespace {

using testing::FakePlatform;
using testing::ToHex;

const std::string kF10("\0D", 2);
constexpr const char* kBanner = " SKYRELAY(11) initalized - Press <F10> to exit";

bool HasLine(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST(StartUp, MissingFileEndsBeforeBannerPortsAndTimer) {
  FakePlatform fp;
  Station st(fp.platform);
  st.Run();
  ASSERT_TRUE(st.Ended());
  EXPECT_TRUE(st.outcome()->failure);
  EXPECT_EQ(st.outcome()->failure->message, "File not found");
  EXPECT_TRUE(fp.display.lines.empty());
  EXPECT_TRUE(fp.serial.opened.empty());
  EXPECT_FALSE(st.timer().armed());
}

// The failure comes before the timer is armed and before any port is opened: the KISS link
// configured on COM1 is never touched, and no banner or startup frame follows.
TEST(StartUp, AnEncodingFailureAtStartUpOpensNoPort) {
  FakePlatform fp;
  fp.config.contents = "COMPORTA 1\r\nPORTA 2\r\nUIWEST WIDE-999\r\n";
  Station st(fp.platform);
  st.StartUp();
  ASSERT_TRUE(st.Ended());
  ASSERT_TRUE(st.outcome()->failure.has_value());
  EXPECT_EQ(st.outcome()->failure->message,
            "Cannot encode UIWEST value WIDE-999: SSID out of range in WIDE-999");
  EXPECT_TRUE(fp.serial.opened.empty());
  EXPECT_FALSE(st.timer().armed());
  ASSERT_FALSE(fp.display.lines.empty());
  EXPECT_EQ(fp.display.lines.back(), "     UIWEST WIDE-999");
}

// Every way the station fails on these links and files ends it with one of its failure
// messages, the ones the report and the check recognise.
TEST(StartUp, EveryFailureIsOneOfTheStationsMessages) {
  struct Case {
    const char* what;
    std::optional<std::string> ini;
    void (*setUp)(FakePlatform&);
    std::string message;
  };
  const Case cases[] = {
      {"no SKYRELAY.INI", std::nullopt, nullptr, text::kFileNotFound},
      {"a call that cannot be encoded", "MYCALL N0CALL-300\r\n", nullptr,
       std::string(text::kCannotEncode) + "MYCALL value N0CALL-300: SSID out of range"},
      {"both links on COM1", "COMPORTA 1\r\nCOMPORTB 1\r\n", nullptr, text::kFileAlreadyOpen},
      {"a rate the driver does not take", "COMPORTA 1\r\nBAUDA 12345\r\n", nullptr,
       text::kBadFileName},
      {"an open that fails without a message", "COMPORTA 1\r\n",
       [](FakePlatform& fp) { fp.serial.openFailures[1] = platform::Failure{}; },
       text::kDeviceUnavailable},
      {"a receive error without a message", "COMPORTA 1\r\n",
       [](FakePlatform& fp) { fp.serial.line(1).readError = platform::Failure{}; },
       text::kDeviceIoError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakePlatform fp;
    fp.config.contents = c.ini;
    if (c.setUp) c.setUp(fp);
    Station st(fp.platform);
    st.StartUp();
    for (int pass = 0; pass < 3 && !st.Ended(); ++pass) st.RunPass();
    ASSERT_TRUE(st.Ended());
    ASSERT_TRUE(st.outcome()->failure);
    EXPECT_EQ(st.outcome()->failure->message, c.message);
    EXPECT_TRUE(text::IsFailureMessage(st.outcome()->failure->message));
  }
}

TEST(StartUp, StartUpStopsAtPortAFailure) {
  FakePlatform fp;
  fp.config.contents = "COMPORTA 1\r\nCOMPORTB 2\r\nHOLD 30\r\n";
  fp.serial.openFailures[1] = platform::Failure{"Device unavailable", ""};
  Station st(fp.platform);
  st.StartUp();
  ASSERT_TRUE(st.Ended());
  EXPECT_EQ(st.outcome()->failure->message, "Device unavailable");
  EXPECT_TRUE(fp.serial.opened.empty());
  EXPECT_TRUE(fp.serial.line(2).written.empty());
}

TEST(StartUp, KissSetupIsThreeLinesBeforeAnythingElse) {
  FakePlatform fp;
  fp.config.contents = "COMPORTA 1\r\nPORTA 2\r\n";
  Station st(fp.platform);
  st.StartUp();
  ASSERT_FALSE(st.Ended());
  const auto& writes = fp.serial.line(1).writes;
  ASSERT_GE(writes.size(), 4u);
  EXPECT_EQ(ToHex(writes[0]), "C0 01 32 C0 0D");
  EXPECT_EQ(ToHex(writes[1]), "C0 02 3F C0 0D");
  EXPECT_EQ(ToHex(writes[2]), "C0 03 0A C0 0D");
  // Then the startup frame on sub-port 0, after the set-up.
  EXPECT_EQ(writes[3], st.config().startupFrame + "\r");
}

TEST(StartUp, BannerBeforeTheFirstTimerEventStartsWithABlank) {
  FakePlatform fp;
  fp.config.contents = "MYCALL N0CALL-1\r\n";
  Station st(fp.platform);
  st.StartUp();
  ASSERT_FALSE(st.Ended());
  EXPECT_TRUE(HasLine(fp.display.lines, kBanner));
  EXPECT_EQ(fp.display.lines.front(), "READING SKYRELAY.INI FILE");
  EXPECT_EQ(fp.display.lines[1], "     MYCALL N0CALL-1");
  EXPECT_TRUE(st.timer().armed());
}

TEST(StartUp, BothPortsClosedStillRuns) {
  FakePlatform fp;
  fp.config.contents = "COMPORTA 3\r\nCOMPORTB COM1\r\n";
  Station st(fp.platform);
  st.StartUp();
  ASSERT_FALSE(st.Ended());
  EXPECT_TRUE(fp.serial.opened.empty());
  fp.clock.Advance(1.0);
  EXPECT_FALSE(st.RunPass());
  EXPECT_FALSE(st.Ended());
}

// COM ports on the fakes whose opening and whose every received byte take time: the fake
// clock moves on by `openSeconds` for each opening and `readSeconds` for each byte read.
class SlowPorts : public platform::SerialPorts {
 public:
  SlowPorts(FakePlatform& fp, double openSeconds, double readSeconds)
      : fp_(fp), openSeconds_(openSeconds), readSeconds_(readSeconds) {}
  platform::OpenResult Open(int comNumber, int baud) override {
    fp_.clock.Advance(openSeconds_);
    platform::OpenResult result = fp_.serial.Open(comNumber, baud);
    if (result.link) result.link = std::make_unique<Link>(std::move(result.link), *this);
    return result;
  }

 private:
  class Link : public platform::SerialLink {
   public:
    Link(std::unique_ptr<platform::SerialLink> inner, SlowPorts& ports)
        : inner_(std::move(inner)), ports_(ports) {}
    platform::ReadResult Read() override {
      platform::ReadResult r = inner_->Read();
      if (r.status == platform::ReadResult::Status::kByte)
        ports_.fp_.clock.Advance(ports_.readSeconds_);
      return r;
    }
    platform::WriteResult Write(std::string_view bytes) override { return inner_->Write(bytes); }
    void WaitForRoom(bool wanted) override { inner_->WaitForRoom(wanted); }
    void Close() override { inner_->Close(); }

   private:
    std::unique_ptr<platform::SerialLink> inner_;
    SlowPorts& ports_;
  };

  FakePlatform& fp_;
  double openSeconds_, readSeconds_;
};

size_t IndexOf(const std::vector<std::string>& lines, const std::string& line) {
  return static_cast<size_t>(std::find(lines.begin(), lines.end(), line) - lines.begin());
}

// A failure at a step ends the start-up there: nothing of the later steps happens.
TEST(StartUp, AFailedPortOpeningStopsEveryLaterStep) {
  const std::string kissSetupHex = "C0 01 32 C0 0D C0 02 3F C0 0D C0 03 0A C0 0D";
  struct Case {
    const char* name;
    int failingCom;
    std::vector<int> opened;
    std::string com1Hex;  // what COM1 (port A, KISS) received
  };
  const Case cases[] = {
      // Port A fails: the timer is armed already, port B is never opened.
      {"port A", 1, {}, ""},
      // Port B fails: port A has its KISS set-up, but no banner and no startup frame follow.
      {"port B", 2, {1}, kissSetupHex},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform fp;
    fp.config.contents = "MYCALL N0CALL\r\nCOMPORTA 1\r\nPORTA 2\r\nCOMPORTB 2\r\nPORTB TNC\r\n";
    fp.serial.openFailures[c.failingCom] = {"Device unavailable",
                                            "COM" + std::to_string(c.failingCom)};
    Station st(fp.platform);
    st.StartUp();
    ASSERT_TRUE(st.Ended());
    EXPECT_TRUE(st.outcome()->failure);
    EXPECT_EQ(st.outcome()->failure->message, "Device unavailable");
    EXPECT_TRUE(st.timer().armed());
    EXPECT_EQ(fp.serial.opened, c.opened);
    EXPECT_EQ(testing::ToHex(fp.serial.line(1).written), c.com1Hex);
    EXPECT_EQ(fp.serial.line(2).written, "");
    EXPECT_EQ(IndexOf(fp.display.lines, kBanner), fp.display.lines.size()) << "no banner";
    for (const std::string& line : fp.display.lines) {
      EXPECT_NE(line.rfind("OUTA:", 0), 0u) << "no startup frame: " << line;
    }
  }
}

// The timer runs from before the ports are opened: an event that falls due while they open
// is handled between the steps, so the banner then carries the clock. The ports open A then
// B, the banner follows them, and the startup frame follows the banner.
TEST(StartUp, TimerArmedBeforeThePortsAndBannerBeforeTheStartupFrame) {
  FakePlatform fp;
  fp.config.contents = "MYCALL N0CALL\r\nCOMPORTA 1\r\nPORTA 2\r\nCOMPORTB 2\r\nPORTB TNC\r\n";
  fp.clock.timeOfDay = 8 * 3600 + 0.2;
  SlowPorts slow(fp, 0.6, 0);
  platform::Platform p{fp.clock, fp.display, fp.keyboard, slow, fp.events, fp.config};
  Station st(p);
  st.StartUp();
  ASSERT_FALSE(st.Ended());
  EXPECT_EQ(fp.serial.opened, (std::vector<int>{1, 2}));
  const auto& lines = fp.display.lines;
  const std::string banner = "08:00:01 SKYRELAY(11) initalized - Press <F10> to exit";
  size_t openedA = IndexOf(lines, "COMPORT 1 OPENED FOR KISS MODE");
  size_t openedB = IndexOf(lines, "COMPORT 2 OPENED FOR TNC MODE");
  size_t bannerAt = IndexOf(lines, banner);
  ASSERT_LT(bannerAt, lines.size()) << "banner with the clock of the event during the opening";
  EXPECT_LT(openedA, openedB);
  EXPECT_EQ(openedB + 1, bannerAt);
  ASSERT_EQ(bannerAt + 3, lines.size());
  EXPECT_EQ(lines[bannerAt + 1].rfind("OUTA:N0CALL>APRS", 0), 0u) << lines[bannerAt + 1];
  EXPECT_EQ(lines[bannerAt + 2].rfind("SERB:N0CALL>APRS", 0), 0u) << lines[bannerAt + 2];
  // The handler only stored the clock; the tick work has not run yet.
  EXPECT_TRUE(st.tickPending());
}

class MainLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fp.config.contents = "MYCALL N0CALL-1\r\n";
    fp.clock.timeOfDay = 10 * 3600 + 20 * 60 + 30.4;
    st.StartUp();
    ASSERT_FALSE(st.Ended());
  }
  FakePlatform fp;
  Station st{fp.platform};
};

TEST_F(MainLoopTest, F10StopsWithClockAndExitStatus0) {
  fp.clock.Advance(1.0);  // one timer event: the clock reads 10:20:31
  fp.keyboard.Type("end");
  fp.keyboard.Press(kF10);
  st.MainLoop();
  ASSERT_TRUE(st.Ended());
  EXPECT_FALSE(st.outcome()->failure);
  EXPECT_FALSE(st.outcome()->failure);
  ASSERT_GE(fp.display.lines.size(), 2u);
  // The typed text is not run: F10 stops just the same.
  EXPECT_FALSE(HasLine(fp.display.lines, "SKYRELAY terminating"));
  EXPECT_EQ(fp.display.lines.back(), "10:20:31 EXITING SKYRELAY");
}

TEST_F(MainLoopTest, StopRequestStopsLikeF10) {
  fp.events.stopRequested = true;
  st.MainLoop();
  ASSERT_TRUE(st.Ended());
  EXPECT_FALSE(st.outcome()->failure);
  EXPECT_EQ(fp.display.lines.back().substr(fp.display.lines.back().size() - 17),
            " EXITING SKYRELAY");
}

// The loop itself: an idle pass sleeps until the next timer event, a pass that took a key
// goes round at once. The waits are recorded; after the last one a stop is requested.
TEST(MainLoop, SleepsUntilTheNextTickWhenIdleAndNotAfterAKey) {
  struct RecordingEvents : platform::Events {
    explicit RecordingEvents(testing::FakeClock& c) : clock(c) {}
    void WaitUntil(int64_t deadline) override {
      deadlines.push_back(deadline);
      keyboardReadsAtWait.push_back(keyboardReads ? *keyboardReads : 0);
      if (deadline > clock.monotonic)
        clock.Advance(static_cast<double>(deadline - clock.monotonic) / 1e9);
      if (deadlines.size() == 4) stop = true;
    }
    // Also ends a loop that never sleeps, so that fault fails the test instead of hanging it.
    bool StopRequested() override { return stop || (keyboardReads && *keyboardReads > 1000); }
    testing::FakeClock& clock;
    const int* keyboardReads = nullptr;
    std::vector<int64_t> deadlines;
    std::vector<int> keyboardReadsAtWait;
    bool stop = false;
  };
  struct CountingKeyboard : platform::Keyboard {
    explicit CountingKeyboard(testing::FakeKeyboard& k) : keys(k) {}
    std::string ReadKey() override {
      ++reads;
      return keys.ReadKey();
    }
    testing::FakeKeyboard& keys;
    int reads = 0;
  };
  FakePlatform fp;
  fp.config.contents = "MYCALL N0CALL-1\r\n";
  RecordingEvents events(fp.clock);
  CountingKeyboard keyboard(fp.keyboard);
  events.keyboardReads = &keyboard.reads;
  platform::Platform p{fp.clock, fp.display, keyboard, fp.serial, events, fp.config};
  Station st(p);
  st.StartUp();
  ASSERT_FALSE(st.Ended());
  const int64_t armedAt = fp.clock.monotonic;
  fp.keyboard.Type("ab");
  st.MainLoop();
  ASSERT_TRUE(st.Ended());
  EXPECT_FALSE(st.outcome()->failure);
  // Two passes with a key, then the idle third pass sleeps; each later pass sleeps again.
  EXPECT_EQ(events.keyboardReadsAtWait, (std::vector<int>{3, 4, 5, 6}));
  // Each sleep lasts until the next timer event: 18 x 65536 / 1193180 s apart.
  ASSERT_EQ(events.deadlines.size(), 4u);
  for (size_t i = 0; i < events.deadlines.size(); ++i) {
    const int64_t exact = static_cast<int64_t>((i + 1) * 18 * 65536 * 1'000'000'000LL / 1193180);
    EXPECT_EQ(events.deadlines[i] - armedAt, exact) << i;
  }
}

TEST_F(MainLoopTest, OneKeyPerPass) {
  fp.keyboard.Type("ab");
  EXPECT_TRUE(st.RunPass());
  EXPECT_EQ(fp.keyboard.keys.size(), 1u);
  EXPECT_TRUE(st.RunPass());
  EXPECT_FALSE(st.RunPass());
}

TEST_F(MainLoopTest, ClockShownAfterTheFirstTick) {
  fp.clock.Advance(1.0);
  st.RunPass();
  EXPECT_EQ(st.clockText(), "10:20:31");
  EXPECT_EQ(st.screen().RowText(st.screen().row()).substr(0, 9), "10:20:31 ");
  fp.keyboard.Press(kF10);
  st.MainLoop();
  // The empty line of the stop begins with the clock that stood on its row.
  const auto& lines = fp.display.lines;
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], "10:20:31 ");
}

// Two timer events while one port drain goes on: the handler runs between the bytes each
// time, and after the drains one tick work runs with the second event's values (one clock,
// one identification test).
TEST(MainLoop, TwoEventsDuringOneDrainGiveOneTickWorkWithTheSecondEventsValues) {
  FakePlatform fp;
  fp.config.contents = "MYCALL N0CALL\r\nCOMPORTA 1\r\nPORTA TNC\r\nB 1\r\n";
  fp.clock.timeOfDay = 10 * 3600 + 0.2;
  SlowPorts slow(fp, 0, 0.5);
  platform::Platform p{fp.clock, fp.display, fp.keyboard, slow, fp.events, fp.config};
  Station st(p);
  st.StartUp();
  ASSERT_FALSE(st.Ended());
  fp.serial.line(1).TakeWritten();
  fp.display.lines.clear();
  // Five bytes of 0.5 s each: events fall due after the second byte (10:00:01.2) and after
  // the fourth (10:00:02.2).
  fp.serial.line(1).Feed("abcde");
  st.RunPass();
  ASSERT_FALSE(st.Ended());
  EXPECT_EQ(fp.serial.line(1).input, "");
  EXPECT_EQ(st.tickSecond(), 10 * 3600 + 2.0f);
  EXPECT_EQ(st.clockText(), "10:00:02");
  EXPECT_FALSE(st.tickPending());
  int identifications = 0;
  for (const std::string& line : fp.display.lines) {
    if (line.find("IDENTIFYING") == std::string::npos) continue;
    ++identifications;
    EXPECT_EQ(line.rfind("10:00:02 IDENTIFYING/", 0), 0u) << line;
  }
  EXPECT_EQ(identifications, 1);
}

}  // namespace
}  // namespace skyrelay::app
