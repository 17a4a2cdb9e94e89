// skyrelay_report_logs: writes a long station log for timing skyrelay-report, as the station
// would have written it on a busy channel: the console log (line mode, with its settings
// echo, clock lines, the decision's own lines and identifications) or the event log (the
// station's own record writers). Every frame is decided by the station's heard-frame decision
// with a live duplicate filter aged once a second, so held-back copies and repeats are real.
//   skyrelay_report_logs console|events LINES SKYRELAY.INI > LOG
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "app/decision.h"
#include "app/event_json.h"
#include "app/event_sink.h"
#include "ax25/tnc2_text.h"
#include "config/settings.h"
#include "link/fanout.h"
#include "repeater/duplicates.h"
#include "repeater/protection.h"

namespace {

using namespace skyrelay;

constexpr int kFramesPerSecond = 5;
constexpr int kStations = 400;
constexpr int kIdentifyEvery = 600;
constexpr int64_t kStart = 1798070400;  // 2026-12-24T00:00:00Z

const char* const kPaths[] = {"WIDE1-1",           "WIDE2-2",         "N0CALL-10*,WIDE2-1",
                              "W1XYZ-3*,WIDE2-1",  "RELAY",           "TRACE3-3",
                              "W1XYZ-3,W2ABC*,WIDE3-1", "WIDE-8",     "OTHER-3",
                              "W3QRS*,WIDE2",      "N0CALL-10",       "WIDE2-1"};

std::string Clock(int64_t t) {
  int sod = static_cast<int>(t % 86400);
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", sod / 3600, sod / 60 % 60, sod % 60);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: skyrelay_report_logs console|events LINES SKYRELAY.INI\n");
    return 2;
  }
  const std::string kind = argv[1];
  const bool events = kind == "events";
  const long long wanted = std::atoll(argv[2]);
  std::ifstream file(argv[3], std::ios::binary);
  std::string ini((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  config::Settings settings = config::LoadSettings(ini);
  if (settings.error || (kind != "console" && !events) || wanted <= 0) {
    std::fprintf(stderr, "skyrelay_report_logs: bad arguments or settings\n");
    return 2;
  }
  std::vector<link::FanOutTarget> targets;
  for (const link::LinkSettings& l : settings.config.links) {
    targets.push_back({l.letter, link::PlannedMode(l), l.subPortMask});
  }
  repeater::DuplicateFilter duplicates(settings.config.hold);
  repeater::ProtectionState protection;

  std::string out;
  out.reserve(1 << 20);
  long long lines = 0;
  auto line = [&](std::string_view text) {
    out.append(text);
    out.push_back('\n');
    ++lines;
  };
  if (!events) {
    for (const Bytes& l : settings.readLines) line(l);
    for (const Bytes& l : settings.encodingLines) line(l);
    line("");
    line("COMPORT 1 OPENED FOR KISS MODE");
    line(" SKYRELAY(11) initalized - Press <F10> to exit");
  }

  unsigned seed = 1;
  std::string previous;
  char text[256];
  for (int64_t t = kStart; lines < wanted; ++t) {
    duplicates.Age();
    if (!events) line(Clock(t) + " ");
    for (int f = 0; f < kFramesPerSecond && lines < wanted; ++f) {
      seed = seed * 1103515245u + 12345u;
      unsigned r = seed >> 8;
      // One frame in ten is a copy of the one before, heard again through another digipeater.
      if (r % 10 == 9 && !previous.empty()) {
        std::snprintf(text, sizeof text, "%s", previous.c_str());
        std::string_view p(previous);
        size_t gt = p.find('>'), comma = p.find(',', gt), colon = p.find(':');
        if (comma != p.npos && comma < colon) {
          std::snprintf(text, sizeof text, "%.*s,W9ZZZ*,WIDE2-1%s",
                        static_cast<int>(comma), p.data(), p.substr(colon).data());
        }
      } else {
        std::snprintf(text, sizeof text,
                      "K%dAB-%d>APRS,%s:!4903.%02uN/07201.75W-Home station %u",
                      static_cast<int>(r % kStations), static_cast<int>(r % 16),
                      kPaths[r % std::size(kPaths)], r % 100, r);
      }
      previous = text;
      ax25::Tnc2Result heard = ax25::FrameFromTnc2Text(text);
      if (heard.error) {
        if (std::getenv("LOGS_DEBUG")) std::fprintf(stderr, "%s: %s\n", text, heard.error->c_str());
        continue;
      }
      const ax25::HeardFrame view(heard.frame);
      app::HeardDecision d = app::DecideHeardFrame(
          app::HeardContext{settings.config, duplicates, targets, &protection, t * 1000}, view);
      app::RecordDecision(d, view, config::kLinkA, settings.config, duplicates, protection,
                          t * 1000, t);
      if (events) {
        app::AppendHeardRecord(
            out, app::FrameHeardEvent{t * 1000 + 100 * f, config::kLinkA, 'A', view, d,
                                      d.writes.size(), d.lines.size()});
        ++lines;
      } else {
        for (const Bytes& l : d.lines) line(l);
      }
    }
    if (!events && (t + 1) % kIdentifyEvery == 0) {
      std::string clock = Clock(t + 1);
      line(clock + " IDENTIFYING/ 412.5/ 0/ 0/ 0/ 0/ 0/ 0/ 0/ 0/ 0/ 0/ 0/ 0/ 0/ 0/ 0/" +
           clock.substr(0, 5));
    }
    if (out.size() > (1 << 20) - 4096) {
      std::fwrite(out.data(), 1, out.size(), stdout);
      out.clear();
    }
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}
