// A beacon as the station sends it: the KISS frame for the RF links, from the station's own
// call to APRS through the beacon's via= path, and the TNC2 line of the same beacon for
// APRS-IS. Pure; the frame is built by the same head as the station's other own frames.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "beacon/settings.h"
#include "util/bytes.h"

namespace skyrelay::beacon {

struct BeaconFrame {
  Bytes frame;                       // FEND, 00, APRS, own call, via, 03 F0, info, FEND
  std::optional<std::string> error;  // why there is no frame; frame is empty then
};

// The frame of `settings` from `ownCall`, the station's call as an encoded address field
// (what its identification frames carry as source). Sub-port 0: the fan-out sets each copy's.
// Refused when the via= path cannot be encoded.
BeaconFrame BuildBeaconFrame(std::string_view ownCall, const BeaconSettings& settings);

// The line for APRS-IS, without CR LF: "CALL>APRS,TCPIP*:info", the call as the frame's
// monitor text writes it. A packet a client makes itself goes up with the path TCPIP*: the
// server adds its q construct. Empty when `ownCall` is no APRS-IS call (1 to 9 letters,
// digits and "-"), such as an unset one.
Bytes InternetLine(std::string_view ownCall, const BeaconSettings& settings);

// Any information field `info` as the station's own frame: from `ownCall` (encoded) to APRS
// through `via` (as BeaconSettings::via), for the RF links. Refused as BuildBeaconFrame is.
BeaconFrame BuildOwnFrame(std::string_view ownCall, std::string_view via, std::string_view info);

// "CALL>APRS,TCPIP*:info" from `call` as text ("N0CALL-10"); empty when it is no APRS-IS call.
Bytes InternetLineFrom(std::string_view call, std::string_view info);

}  // namespace skyrelay::beacon
