// The configuration the whole-station fuzz targets run on: every rule has something to claim
// (own call, two aliases, flood and trace aliases, all eight directions, one with a full path
// of eight entries and one with a blank first item, which is not configured), a tracker
// compression method, both links KISS with masks that send on several sub-ports, a hold time
// and an identification interval.
#pragma once

namespace skyrelay::fuzzing {

inline constexpr const char* kFuzzStationIni =
    "MYCALL OWN-1\r\n"
    "MYALIAS RELAY\r\n"
    "MYALIAS3 LOCAL-7\r\n"
    "UIFLOOD WIDE\r\n"
    "UITRACE TRACE\r\n"
    "UINORTH RLY,WIDE2-2\r\n"
    "UISOUTH S1,S2,S3\r\n"
    "UIEAST E1\r\n"
    "UIWEST WIDE3-3\r\n"
    "UINORTHW A,B,C,D,E,F,G,H\r\n"
    "UISOUTHW SW-15\r\n"
    "UIEASTW ,X\r\n"
    "UIWESTW TRACE7-7\r\n"
    "GPSCOMPRESS CST\r\n"
    "COMPORTA 1\r\n"
    "PORTA 2102\r\n"
    "COMPORTB 2\r\n"
    "PORTB 0000000000000002\r\n"
    "HOLD 5\r\n"
    "B 7\r\n"
    "BT FUZZ\r\n"
    "BP WIDE1-1\r\n";

}  // namespace skyrelay::fuzzing
