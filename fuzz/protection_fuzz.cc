// The heard-frame decision with every channel protection on, fed a stream of frames from many
// sources over paths the protections act on, and raw bytes besides, as the Station carries
// decisions out: recorded, the holds ended as the clock moves, the filter aged. Deciding must
// stay defined and inside its buffers, and no table may grow past its bound whatever comes.
//
// Input layout: byte 0 picks the hop action and which limits are on. Then records of four
// bytes: the seconds the clock steps (low 3 bits, plus the 1/8 s in bits 3-5), a source (256
// of them, each with an SSID), a path from the table below (bit 7 set: the next 0-63 bytes,
// by the low 6 bits of the info byte, go in as a raw frame instead) and the information byte.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/decision.h"
#include "config/settings.h"
#include "fuzz/station_ini.h"
#include "repeater/protection.h"
#include "tests/support/frame_builder.h"

using namespace skyrelay;

namespace {

constexpr const char* kPaths[] = {
    "WIDE1-1",      "WIDE2-2",   "WIDE7-7",       "WIDE3-1", "WIDE2-5",   "RPT*,WIDE2-1",
    "RPT*,WIDE7-6", "TRACE3-3",  "TRACE7-7",      "OWN-1",   "RELAY",     "FILL*,WIDE1*",
    "RPT*,OWN-1",   "WIDE-8",    "A,B,C,D,E,F,G,WIDE7-7", "WIDE12-2", "X*,Y*,Z", "",
};

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t mode = data[0];
  std::string ini = std::string(fuzzing::kFuzzStationIni) + "HOPLIMIT " +
                    std::to_string(1 + (mode & 3) * 2) + "\r\n";
  static constexpr const char* kActions[] = {"TRAP", "DROP", "CLAMP", "TRAP"};
  ini += std::string("HOPACTION ") + kActions[(mode >> 2) & 3] + "\r\n";
  if (mode & 0x10) ini += "SRCRATE 3 30\r\n";
  if (mode & 0x20) ini += "RATE 20 60\r\n";
  if (mode & 0x40) ini += "DIRECTONLY ON\r\n";
  ini += (mode & 0x80) ? "VISCOUS 60\r\n" : "VISCOUS 2\r\n";
  config::Settings settings = config::LoadSettings(ini);
  Check(!settings.error && settings.ignoredKeys.empty());
  const config::StationConfig& config = settings.config;
  repeater::DuplicateFilter filter(config.hold);
  repeater::ProtectionState state{
      repeater::RepeatCounts(config.protection.sourceRate, config.protection.stationRate), {}};
  std::array<link::FanOutTarget, 2> targets{
      link::FanOutTarget{'A', link::LinkMode::kKiss, config.links[0].subPortMask},
      link::FanOutTarget{'B', link::LinkMode::kTnc, "TNC"}};

  int64_t now = 0;
  int64_t lastTick = 0;
  size_t at = 1;
  while (at + 4 <= size) {
    const uint8_t step = data[at], source = data[at + 1], path = data[at + 2], info = data[at + 3];
    at += 4;
    now += (step & 7) * 1000 + ((step >> 3) & 7) * 125;
    std::string frame;
    if (path & 0x80) {
      const size_t length = std::min<size_t>(info & 0x3F, size - at);
      frame.assign(reinterpret_cast<const char*>(data + at), length);
      at += length;
    } else {
      std::string text = "S" + std::to_string(source) + "-" + std::to_string(source & 15) +
                         ">APRS";
      const char* p = kPaths[path % std::size(kPaths)];
      if (*p) text += std::string(",") + p;
      frame = testing::KissFrame(text + ":" + std::string(1, static_cast<char>('a' + info % 8)));
    }
    const app::HeardContext context{config, filter, targets, &state, now};
    app::HeardDecision d = app::DecideHeardFrame(context, frame);
    app::RecordDecision(d, frame, config::kLinkA, config, filter, state, now, now);
    // Once a second, as the tick work does: the holds that ended, then the filter's aging.
    while (now - lastTick >= 1000) {
      lastTick += 1000;
      for (const repeater::HeldRepeat& held : state.held.TakeDue(lastTick)) {
        const app::HeardContext ended{config, filter, targets, &state, lastTick};
        app::HeardDecision e = app::DecideHoldEnded(ended, held);
        Check(e.verdict != app::Verdict::kDelayed);
        app::RecordDecision(e, held.heard, held.port, config, filter, state, lastTick, lastTick);
      }
      filter.Age();
    }
    Check(state.held.held().size() <= repeater::ViscousHold::kCapacity);
    Check(state.counts.sources() <= repeater::RepeatCounts::kSources);
    Check(state.counts.longestList() <= 20);
    Check(filter.entries().size() <= repeater::DuplicateFilter::kCapacity);
  }
  return 0;
}
