// The clock and the timed identification: the time of day as the tick handler reads it, and
// the identification frame with one load figure per reported sub-port. Pure: the station
// shows the line, sends the frame and resets the counters it names.
#pragma once

#include <array>
#include <string_view>

#include "ax25/frame_layout.h"
#include "util/bytes.h"

namespace skyrelay::repeater {

struct ClockReading {
  float tickSecond = 0;  // the time of day rounded down to a whole second
  Bytes clockText;       // rounded to the nearest second, "hh:mm:ss"; 23:59:59.5 on reads 00:00:00
};

// `timeOfDay` in seconds since midnight; a negative or non-finite reading counts as midnight.
ClockReading ReadClock(double timeOfDay);

struct IdentificationSettings {
  Bytes reportMask;   // PORTA: a "0" at position p+1 keeps sub-port p out of the report
  float interval = 0; // B, in seconds
  Bytes beaconFrame;  // the beacon frame, FEND to FEND
};

// True when the station identifies at `tickSecond`: a whole multiple of the interval (never
// for an interval of 0 or one that is not finite).
bool IdentifiesAt(const IdentificationSettings& settings, float tickSecond);

struct Identification {
  Bytes line;   // "IDENTIFYING/..." for the console
  Bytes frame;  // the beacon frame with the figures and the time before its closing FEND
  std::array<bool, ax25::kSubPorts> reported{};  // the counters to start again from 0
  std::array<float, ax25::kSubPorts> figures{};  // the load figure of each reported sub-port
};

Identification Identify(const IdentificationSettings& settings,
                        const std::array<float, ax25::kSubPorts>& counters,
                        std::string_view clockText);

}  // namespace skyrelay::repeater
