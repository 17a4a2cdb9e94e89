// The channel protections in a whole station on the fakes: an ignored value said on the
// console and as a warning while the station runs on, and a viscous hold carried out over
// timer ticks, on COM1, the console and the event log.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "app/event_log.h"
#include "app/station.h"
#include "tests/support/engine_cases.h"
#include "tests/support/fake_platform.h"
#include "tests/support/frame_builder.h"
#include "tests/support/station_access.h"

namespace skyrelay::app {
namespace {

using testing::KissFrame;

TEST(ProtectionScenario, AnIgnoredValueIsSaidAndTheStationRunsWithoutIt) {
  testing::FakePlatform fp;
  fp.config.contents = std::string(testing::kEngineBaseIni) + "VISCOUS 0\r\nHOPLIMIT 2\r\n";
  Station st(fp.platform);
  st.StartUp();
  ASSERT_FALSE(st.Ended());
  const std::string said =
      "SKYRELAY.INI line 9: VISCOUS 0 ignored: VISCOUS takes a whole number of seconds from 1 "
      "to 60";
  EXPECT_EQ(fp.warnings.lines, std::vector<std::string>{said});
  EXPECT_NE(std::find(fp.display.lines.begin(), fp.display.lines.end(), said),
            fp.display.lines.end());
  EXPECT_FALSE(st.config().protection.viscousSeconds);
  EXPECT_EQ(st.config().protection.hopLimit, std::optional<int>(2));

  // A file without the keys: no warning at all.
  testing::FakePlatform plain;
  plain.config.contents = testing::kEngineBaseIni;
  Station quiet(plain.platform);
  quiet.StartUp();
  EXPECT_TRUE(plain.warnings.lines.empty());
}

// A station with VISCOUS 5 and an event log; the clock steps a second a pass.
struct ViscousRun {
  ViscousRun() {
    fp.config.contents = std::string(testing::kEngineBaseIni) + "VISCOUS 5\r\n";
    auto owned = std::make_unique<testing::FakeAppendFile>();
    file = owned.get();
    st = std::make_unique<Station>(fp.platform);
    st->AddSink(std::make_unique<EventLog>(std::move(owned), "test"));
    st->StartUp();
    fp.serial.line(1).TakeWritten();
  }
  // Passes for `seconds`, one second apart; what went to COM1 meanwhile.
  std::string Run(int seconds) {
    for (int i = 0; i < seconds; ++i) {
      fp.clock.Advance(1);
      st->RunPass();
      StationAccess::EndSinkPass(*st);
    }
    return fp.serial.line(1).TakeWritten();
  }
  std::string Hear(const std::string& text) {
    fp.serial.line(1).Feed(KissFrame(text));
    st->RunPass();
    StationAccess::EndSinkPass(*st);
    return fp.serial.line(1).TakeWritten();
  }
  testing::FakePlatform fp;
  testing::FakeAppendFile* file = nullptr;
  std::unique_ptr<Station> st;
};

TEST(ProtectionScenario, AViscousHoldEndsInASendUnlessAnotherStationRepeatsTheFrame) {
  {
    ViscousRun run;
    EXPECT_EQ(run.Hear("SRC>APRS,WIDE1-1:>a"), "");
    EXPECT_EQ(run.Run(4), "");
    EXPECT_EQ(run.Run(2), KissFrame("SRC>APRS,OWN-1*,WIDE1*:>a") + "\r");
    const std::string& log = run.file->files.back();
    EXPECT_NE(log.find("\"kind\":\"heard\",\"port\":\"A\",\"subport\":0,\"text\":\"SRC>APRS,"
                       "WIDE1-1/0:>a\""),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("\"verdict\":\"delayed\",\"reason\":\"viscous\""), std::string::npos);
    EXPECT_NE(log.find("\"kind\":\"hold_ended\""), std::string::npos);
    EXPECT_NE(log.find("\"verdict\":\"sent\",\"reason\":\"viscous\""), std::string::npos);
    EXPECT_EQ(run.st->protection().held.held().size(), 0u);
  }
  {
    ViscousRun run;
    EXPECT_EQ(run.Hear("SRC>APRS,WIDE1-1:>a"), "");
    EXPECT_EQ(run.Hear("SRC>APRS,FILL*,WIDE1*:>a"), "");
    EXPECT_EQ(run.Run(8), "");
    const std::string& log = run.file->files.back();
    EXPECT_NE(log.find("\"verdict\":\"not_repeated\",\"reason\":\"viscous_drop\""),
              std::string::npos);
    EXPECT_EQ(log.find("hold_ended"), std::string::npos);
  }
}

}  // namespace
}  // namespace skyrelay::app
