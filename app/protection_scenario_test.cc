// The channel protections in a whole station on the fakes: an ignored value said on the
// console and as a warning while the station runs on, and a viscous hold carried out over
// timer ticks, on COM1, the console and the event log.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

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

// The log's records of `kind`, whole lines.
std::vector<std::string> Records(const std::string& log, const std::string& kind) {
  std::vector<std::string> out;
  for (size_t at = 0, end; (end = log.find('\n', at)) != std::string::npos; at = end + 1) {
    std::string line = log.substr(at, end - at);
    if (line.find("\"kind\":\"" + kind + "\"") != std::string::npos) out.push_back(line);
  }
  return out;
}

// However the run ends while repeats wait out their hold, each one ends then: nothing more is
// sent, and every delayed record has its hold_ended record, which says why it was not sent,
// as the console does.
TEST(ProtectionScenario, EveryHoldEndsAtTheStopUnsentAndSaysSo) {
  const std::string kF10("\0D", 2);
  struct Case {
    const char* what;
    std::vector<std::string> keys;
    bool signal;
    const char* stop;
  };
  const Case cases[] = {
      {"F10", {kF10}, false, "\"reason\":\"f10\""},
      {"END", {"E", "N", "D", "\r"}, false, "\"reason\":\"end\""},
      {"a signal", {}, true, "\"reason\":\"signal\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ViscousRun run;
    EXPECT_EQ(run.Hear("SRC>APRS,WIDE1-1:>a"), "");
    EXPECT_EQ(run.Run(2), "");
    EXPECT_EQ(run.Hear("N1ABC-7>APRS,RPT*,WIDE2-1:>b"), "");
    EXPECT_EQ(run.Hear("SRC>APRS,WIDE1-1:>c"), "");
    ASSERT_EQ(run.st->protection().held.held().size(), 3u);
    for (const std::string& key : c.keys) run.fp.keyboard.Press(key);
    run.fp.events.stopRequested = c.signal;
    const size_t shownBefore = run.fp.display.lines.size();
    run.st->MainLoop();
    run.st->Finish();
    EXPECT_EQ(run.fp.serial.line(1).TakeWritten(), "") << "nothing is sent at the stop";
    EXPECT_TRUE(run.st->protection().held.held().empty());

    const std::string& log = run.file->files.back();
    const std::vector<std::string> delayed = Records(log, "heard");
    const std::vector<std::string> ended = Records(log, "hold_ended");
    ASSERT_EQ(delayed.size(), 3u) << log;
    ASSERT_EQ(ended.size(), 3u) << log;
    for (size_t i = 0; i < ended.size(); ++i) {
      // The end names the frame as it was heard, in the order the holds began.
      const std::string raw = delayed[i].substr(delayed[i].find("\"raw\":"));
      EXPECT_NE(ended[i].find(raw.substr(0, raw.find(','))), std::string::npos) << ended[i];
      EXPECT_NE(ended[i].find("\"verdict\":\"not_repeated\",\"reason\":\"viscous_stop\""),
                std::string::npos)
          << ended[i];
    }
    EXPECT_NE(log.find(ended.back() + "\n{\"v\":1,"), std::string::npos)
        << "the ends come before the stop record";
    EXPECT_NE(Records(log, "stop").at(0).find(c.stop), std::string::npos);
    const std::vector<std::string> shown(run.fp.display.lines.begin() + static_cast<long>(shownBefore),
                                         run.fp.display.lines.end());
    const std::vector<std::string> said = {"DELAYED:SRC>APRS,WIDE1-1/0:>a",
                                           "VISCOUS DELAY: THE STATION STOPS, NOT SENT"};
    EXPECT_NE(std::search(shown.begin(), shown.end(), said.begin(), said.end()), shown.end());
  }
}

// A write that fails while holds end together ends the run there: the holds taken with it end
// unsent, each with its record, and so do those not yet due.
TEST(ProtectionScenario, AFailedSendAtAHoldsEndEndsTheOtherHoldsWithARecord) {
  ViscousRun run;
  EXPECT_EQ(run.Hear("SRC>APRS,WIDE1-1:>a"), "");
  EXPECT_EQ(run.Hear("SRC>APRS,WIDE1-1:>b"), "");
  EXPECT_EQ(run.Run(2), "");
  EXPECT_EQ(run.Hear("SRC>APRS,WIDE1-1:>c"), "");
  run.fp.serial.line(1).writeError = platform::Failure{"Device I/O error", "COM1"};
  run.Run(4);  // the first two fall due in one tick; the first one's write fails
  ASSERT_TRUE(run.st->Ended());
  run.st->Finish();
  const std::string& log = run.file->files.back();
  const std::vector<std::string> ended = Records(log, "hold_ended");
  ASSERT_EQ(ended.size(), 3u) << log;
  EXPECT_NE(ended[0].find("\"verdict\":\"sent\",\"reason\":\"viscous\""), std::string::npos);
  EXPECT_NE(ended[0].find("\"complete\":false"), std::string::npos);
  for (size_t i : {1u, 2u}) {
    EXPECT_NE(ended[i].find("\"reason\":\"viscous_stop\""), std::string::npos) << ended[i];
  }
  EXPECT_NE(Records(log, "stop").at(0).find("\"reason\":\"failure\""), std::string::npos);
}

}  // namespace
}  // namespace skyrelay::app
