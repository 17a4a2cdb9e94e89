// The engine's tables of cases, shared by the whole-station scenarios and the dry run's
// comparison with the station: frames written as builder text (see frame_builder.h), the
// configuration lines added to a base one, and what the station sends. Paths are written as
// received path -> sent path.
#pragma once

#include <string>
#include <vector>

namespace skyrelay::testing {

// Own call OWN-1, alias RELAY, flood WIDE, trace TRACE, north RLY,WIDE2-2 (the other seven
// directions empty), port A a KISS TNC on COM1 sending on sub-port 0, HOLD 30.
inline constexpr const char* kEngineBaseIni =
    "MYCALL OWN-1\r\n"
    "MYALIAS RELAY\r\n"
    "UIFLOOD WIDE\r\n"
    "UITRACE TRACE\r\n"
    "UINORTH RLY,WIDE2-2\r\n"
    "COMPORTA 1\r\n"
    "PORTA 2\r\n"
    "HOLD 30\r\n";

struct PathCase {
  const char* what;
  const char* extraIni;  // lines added to the base configuration (the last one wins)
  const char* received;  // builder text of the received frame
  const char* sent;      // builder text of the frame sent, or "" when nothing is sent
  int firstHop;          // the first-hop reading the tracker check gets for this frame
};

std::vector<PathCase> FloodAndTraceCases();
std::vector<PathCase> FloodAndTraceFurtherCases();
std::vector<PathCase> DirectionalCases();
std::vector<PathCase> AliasCases();
std::vector<PathCase> WalkCases();

// Tracker packets (destination GPS...) as the engine hands them on.
struct TrackerCase {
  const char* what;
  const char* extraIni;
  const char* received;
  const char* sent;
  std::vector<std::string> trackerLines;  // between the " IN:" and the "OUTA:" line
};

std::vector<TrackerCase> TrackerCases();

// One row of any of the tables above: what it shows, the settings it adds, the frame heard.
struct EngineRow {
  std::string what, extraIni, received;
};
// Every row of every path and tracker table, for comparisons that run them all.
std::vector<EngineRow> EveryEngineRow();

}  // namespace skyrelay::testing
