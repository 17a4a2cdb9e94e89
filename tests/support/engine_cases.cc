#include "tests/support/engine_cases.h"

namespace skyrelay::testing {

std::vector<PathCase> FloodAndTraceCases() {
  return {
      {"flood SSID 3", "", "SRC>APRS,WIDE3-3:>a", "SRC>APRS,OWN-1*,WIDE3-2:>a", 1},
      {"flood SSID 2", "", "SRC>APRS,RPT*,WIDE3-2:>a", "SRC>APRS,OWN-1*,WIDE3-1:>a", 0},
      {"flood SSID 1, previous repeater replaced", "", "SRC>APRS,RPT*,RLY*,WIDE3-1:>a",
       "SRC>APRS,RPT*,OWN-1*,WIDE3*:>a", 0},
      {"flood last hop", "", "SRC>APRS,RPT*,WIDE3:>a", "SRC>APRS,RPT*,OWN-1*:>a", 0},
      {"flood no digits, last hop", "", "SRC>APRS,WIDE:>a", "SRC>APRS,OWN-1*:>a", 1},
      {"flood letter after prefix", "", "SRC>APRS,WIDEX-2:>a", "SRC>APRS,OWN-1*,WIDEX-1:>a", 0},
      {"trace SSID 3", "", "SRC>APRS,TRACE3-3:>a", "SRC>APRS,OWN-1*,TRACE3-2:>a", 1},
      {"trace SSID 2", "", "SRC>APRS,RPT*,TRACE3-2:>a", "SRC>APRS,RPT*,OWN-1*,TRACE3-1:>a", 0},
      {"trace, eight entries, oldest dropped", "",
       "SRC>APRS,A*,B*,C*,D*,E*,F*,G*,TRACE3-2:>a",
       "SRC>APRS,B*,C*,D*,E*,F*,G*,OWN-1*,TRACE3-1:>a", 0},
      {"trace, eight entries, first examined", "", "SRC>APRS,TRACE3-3,A,B,C,D,E,F,G:>a",
       "SRC>APRS,TRACE3-2,A,B,C,D,E,F,G:>a", 1},
      {"flood, eight entries, first examined: no room for the own call", "",
       "SRC>APRS,WIDE3-3,A,B,C,D,E,F,G:>a", "SRC>APRS,WIDE3-2,A,B,C,D,E,F,G:>a", 1},
  };
}

std::vector<PathCase> FloodAndTraceFurtherCases() {
  return {
      // The end-of-address bit stays with the lowered entry, and the own call takes it over
      // on a last hop; an entry after the examined one keeps it.
      {"lowered entry not last", "", "SRC>APRS,WIDE2-2,XYZ:>a", "SRC>APRS,OWN-1*,WIDE2-1,XYZ:>a", 1},
      {"last hop not last", "", "SRC>APRS,RPT*,WIDE2,XYZ:>a", "SRC>APRS,RPT*,OWN-1*,XYZ:>a", 0},
      // The hop that lowers a count to 0 uses the entry up: it goes out marked repeated, so
      // the next station's walk passes it by. An entry received with SSID 0 and unmarked is
      // still a last hop, replaced by the own call.
      {"fill-in hop marks WIDE1 used", "", "SRC>APRS,WIDE1-1,WIDE2-1:>a",
       "SRC>APRS,OWN-1*,WIDE1*,WIDE2-1:>a", 1},
      {"second hop after a marked fill-in", "", "SRC>APRS,FILL*,WIDE1*,WIDE2-1:>a",
       "SRC>APRS,FILL*,OWN-1*,WIDE2*:>a", 0},
      {"unmarked SSID 0 before the next alias is a last hop", "", "SRC>APRS,FILL*,WIDE1,WIDE2-1:>a",
       "SRC>APRS,FILL*,OWN-1*,WIDE2-1:>a", 0},
      {"trace hop to 0 marks the entry used", "", "SRC>APRS,RPT*,TRACE3-1:>a",
       "SRC>APRS,RPT*,OWN-1*,TRACE3*:>a", 0},
      {"trace, eight entries, oldest dropped, count to 0", "",
       "SRC>APRS,A*,B*,C*,D*,E*,F*,G*,TRACE2-1:>a",
       "SRC>APRS,B*,C*,D*,E*,F*,G*,OWN-1*,TRACE2*:>a", 0},
      {"trace, eight entries, first examined, count to 0", "",
       "SRC>APRS,TRACE1-1,A,B,C,D,E,F,G:>a", "SRC>APRS,TRACE1*,A,B,C,D,E,F,G:>a", 1},
      // More than eight entries is no AX.25 path: shown and counted, never repeated.
      {"nine entries: no trace hop", "", "SRC>APRS,A*,B*,C*,D*,E*,F*,G*,H*,TRACE3-2:>a", "", 0},
      {"nine entries: no flood hop", "", "SRC>APRS,WIDE3-3,A,B,C,D,E,F,G,H:>a", "", 0},
      {"nine entries: no own call", "", "SRC>APRS,A*,B*,OWN-1,C,D,E,F,G,H:>a", "", 0},
      {"nine entries: no alias", "", "SRC>APRS,RELAY,A,B,C,D,E,F,G,H:>a", "", 0},
      {"nine entries: no direction", "", "SRC>APRS,WIDE-8,A,B,C,D,E,F,G,H:>a", "", 0},
      {"seven entries are not trimmed", "", "SRC>APRS,A*,B*,C*,D*,E*,F*,TRACE3-2:>a",
       "SRC>APRS,A*,B*,C*,D*,E*,F*,OWN-1*,TRACE3-1:>a", 0},
      {"prefix WI matches WIDE3-3", "UIFLOOD WI\r\n", "SRC>APRS,WIDE3-3:>a",
       "SRC>APRS,OWN-1*,WIDE3-2:>a", 1},
      {"prefix WI matches WIZARD-1", "UIFLOOD WI\r\n", "SRC>APRS,WIZARD-1:>a",
       "SRC>APRS,OWN-1*,WIZARD*:>a", 0},
      {"six-character flood alias never matches", "UIFLOOD WIDEAB\r\n", "SRC>APRS,WIDEAB-2:>a",
       "", 0},
      {"empty flood alias never matches", "UIFLOOD \r\n", "SRC>APRS,WIDE3-3:>a", "", 0},
      {"six-character trace alias never matches", "UITRACE TRACEX\r\n", "SRC>APRS,TRACEX-2:>a",
       "", 0},
      {"SSID in the configured alias plays no part", "UIFLOOD WIDE-7\r\n", "SRC>APRS,WIDE3-3:>a",
       "SRC>APRS,OWN-1*,WIDE3-2:>a", 1},
      {"blank between prefix and digit is passed over", "", "SRC>APRS,WIDE 3-3:>a",
       "SRC>APRS,OWN-1*,WIDE 3-2:>a", 1},
      {"two digits read as one number", "", "SRC>APRS,WIDE12-2:>a",
       "SRC>APRS,OWN-1*,WIDE12-1:>a", 0},
      {"both aliases match: flood wins", "UITRACE WIDE\r\n", "SRC>APRS,RPT*,RLY*,WIDE3-1:>a",
       "SRC>APRS,RPT*,OWN-1*,WIDE3*:>a", 0},
      {"direction declined by flood and trace", "UITRACE WID\r\n", "SRC>APRS,WIDE-9:>a", "", 0},
      {"prefix mismatch", "", "SRC>APRS,WIDTH3-3:>a", "", 0},
  };
}

std::vector<PathCase> DirectionalCases() {
  return {
      {"WIDE-8 selects north", "", "SRC>APRS,WIDE-8:>a", "SRC>APRS,RLY,WIDE2-2:>a", 0},
      {"whole path replaced", "", "SRC>APRS,RPT*,WIDE3-8,XYZ:>a", "SRC>APRS,RLY,WIDE2-2:>a", 0},
      {"trace alias selects north too", "", "SRC>APRS,TRACE7-8:>a", "SRC>APRS,RLY,WIDE2-2:>a", 0},
      {"south not configured", "", "SRC>APRS,WIDE-9:>a", "", 0},
      {"south not configured, trace", "", "SRC>APRS,TRACE-9:>a", "", 0},
      {"direction with a blank first item", "UIWESTW ,RLY\r\n", "SRC>APRS,WIDE-15:>a", "", 0},
      {"west-wide path of one entry", "UIWESTW GATE-3\r\n", "SRC>APRS,A*,B*,WIDE-15:>a",
       "SRC>APRS,GATE-3:>a", 0},
  };
}

std::vector<PathCase> AliasCases() {
  return {
      {"own call, last entry", "", "SRC>APRS,OWN-1:>a", "SRC>APRS,OWN-1*:>a", 0},
      {"own call between others", "", "SRC>APRS,A*,OWN-1,B:>a", "SRC>APRS,A*,OWN-1*,B:>a", 0},
      {"alias RELAY becomes own call", "", "SRC>APRS,RELAY:>a", "SRC>APRS,OWN-1*:>a", 0},
      {"alias RELAY-1 differs by SSID", "", "SRC>APRS,RELAY-1:>a", "", 0},
      {"own call with another SSID", "", "SRC>APRS,OWN-2:>a", "", 0},
      {"empty alias slot claims a blank entry", "", "SRC>APRS,,XYZ:>a", "SRC>APRS,OWN-1*,XYZ:>a", 0},
      {"sixth extra alias", "MYALIAS6 LOCAL-5\r\n", "SRC>APRS,WIDE1*,LOCAL-5:>a",
       "SRC>APRS,WIDE1*,OWN-1*:>a", 0},
      {"repeated own call is stepped over", "", "SRC>APRS,OWN-1*:>a", "", 0},
      {"alias before flood: own call wins", "MYALIAS1 WIDE3-3\r\n", "SRC>APRS,WIDE3-3:>a",
       "SRC>APRS,OWN-1*:>a", 0},
  };
}

std::vector<PathCase> WalkCases() {
  return {
      {"whole path used", "", "SRC>APRS,A*,B*:>a", "", 0},
      {"unclaimed entry hides a later own call", "", "SRC>APRS,A*,X,OWN-1:>a", "", 0},
      {"first entry examined, walk stops there", "", "SRC>APRS,X,OWN-1:>a", "", 0},
      {"no digipeaters", "", "SRC>OWN-1:>a", "", 0},
      {"sub-port 3 in, sub-port 0 out", "", "SRC>APRS,OWN-1/3:>a", "SRC>APRS,OWN-1*:>a", 0},
  };
}

std::vector<TrackerCase> TrackerCases() {
  const std::string eligible = "         ELLIGIBLE FOR COMPRESSION";
  const std::string notEligible = "         NOT A COMPRESSIBLE PACKET";
  return {
      {"first hop, info ends CR", "", "SRC>GPS,WIDE2-2:!4903.50N\r",
       "SRC>GPS,OWN-1*,WIDE2-1:!4903.50N\r", {"TRACKER TYPE PACKET", eligible}},
      {"first hop, last byte kept", "", "SRC>GPSLK,WIDE2-2:!4903.50N",
       "SRC>GPSLK,OWN-1*,WIDE2-1:!4903.50N", {"TRACKER TYPE PACKET", eligible}},
      {"NMEA checksum kept", "GPSCOMPRESS CST\r\n", "SRC>GPSLK,WIDE1-1:$GPGGA,1,2*1A",
       "SRC>GPSLK,OWN-1*,WIDE1*:$GPGGA,1,2*1A",
       {"TRACKER TYPE PACKET", eligible, "COMPRESSING BY CST - not implemented",
        "$GPGGA,1,2*1"}},
      {"third entry", "", "SRC>GPS,A*,B*,WIDE2-2:xyz", "SRC>GPS,A*,OWN-1*,WIDE2-1:xyz",
       {"TRACKER TYPE PACKET", notEligible}},
      {"second entry, trace", "", "SRC>GPS,A*,TRACE2-2:xyz", "SRC>GPS,A*,OWN-1*,TRACE2-1:xyz",
       {"TRACKER TYPE PACKET", eligible}},
      {"hop already used", "", "SRC>GPS,WIDE2-1:xyz", "SRC>GPS,OWN-1*,WIDE2*:xyz",
       {"TRACKER TYPE PACKET", notEligible}},
      {"CST", "GPSCOMPRESS CST\r\n", "SRC>GPS,WIDE1-1:abc", "SRC>GPS,OWN-1*,WIDE1*:abc",
       {"TRACKER TYPE PACKET", eligible, "COMPRESSING BY CST - not implemented", "ab"}},
      {"CONV", "GPSCOMPRESS CONV\r\n", "SRC>GPS,WIDE1-1:abc", "SRC>GPS,OWN-1*,WIDE1*:abc",
       {"TRACKER TYPE PACKET", eligible, "COMPRESSING BY CONVERSION- not implemented", "ab"}},
      {"YYY", "GPSCOMPRESS yyy\r\n", "SRC>GPS,WIDE1-1:abc", "SRC>GPS,OWN-1*,WIDE1*:abc",
       {"TRACKER TYPE PACKET", eligible, "COMPRESSING BY /YYYXXX_$- not implemented", "ab"}},
      {"method not eligible", "GPSCOMPRESS CST\r\n", "SRC>GPS,WIDE2-1:abc",
       "SRC>GPS,OWN-1*,WIDE2*:abc", {"TRACKER TYPE PACKET", notEligible}},
      {"unknown method", "GPSCOMPRESS ZIP\r\n", "SRC>GPS,WIDE1-1:abc", "SRC>GPS,OWN-1*,WIDE1*:abc",
       {"TRACKER TYPE PACKET", eligible}},
      {"empty information field", "GPSCOMPRESS CST\r\n", "SRC>GPS,WIDE1-1:",
       "SRC>GPS,OWN-1*,WIDE1*:",
       {"TRACKER TYPE PACKET", eligible, "COMPRESSING BY CST - not implemented", ""}},
      {"APRS is no tracker", "", "SRC>APRS,WIDE1-1:abc", "SRC>APRS,OWN-1*,WIDE1*:abc", {}},
      {"GP is no tracker", "", "SRC>GP,WIDE1-1:abc", "SRC>GP,OWN-1*,WIDE1*:abc", {}},
  };
}

std::vector<EngineRow> EveryEngineRow() {
  std::vector<EngineRow> rows;
  for (auto table : {FloodAndTraceCases, FloodAndTraceFurtherCases, DirectionalCases, AliasCases,
                     WalkCases}) {
    for (const PathCase& c : table()) rows.push_back({c.what, c.extraIni, c.received});
  }
  for (const TrackerCase& c : TrackerCases()) rows.push_back({c.what, c.extraIni, c.received});
  return rows;
}

}  // namespace skyrelay::testing
