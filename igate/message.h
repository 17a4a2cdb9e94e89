// Messages from APRS-IS to RF: the recognizer of an APRS message (":ADDRESSEE:text{id") and
// the third-party frame an iGate sends on RF for a packet from the server.
#pragma once

#include <optional>
#include <string_view>

#include "igate/reason.h"
#include "igate/server_line.h"
#include "util/bytes.h"

namespace skyrelay::igate {

struct Message {
  Bytes addressee;  // without the blanks that pad it to nine characters
  Bytes text;       // up to the "{" of the message number
  Bytes id;         // the message number, empty when there is none
};

// The message in an information field: ":", the addressee padded with blanks to nine
// characters, ":", the text, optionally "{" and a number of 1 to 5 letters or digits (the
// "{MM}AA" form of reply-acks gives MM). Nothing when the field is no message or the
// addressee is all blanks. Acks and rejects (":N1ABC    :ack12") are messages too.
std::optional<Message> RecognizeMessage(std::string_view info);

// The longest information field the frame may carry (AX.25's default N1).
constexpr size_t kMaxRfInfo = 256;

struct ThirdParty {
  Reason reason = Reason::kNotTnc2;  // kGated, or why no frame
  Bytes frame;                       // kGated: FEND, command byte, addresses, 03 F0, info, FEND
};

// The KISS frame for `packet` gated to RF by `call` on `subPort` (0 to 15) through `via`
// (the RF path, "WIDE1-1,WIDE2-1" or empty; calls and path are upper-cased):
// CALL>APRS,VIA:}FROM>TO,TCPIP,CALL*:info. The inner path is always TCPIP,CALL*: the path the
// packet had on the internet, q constructs and all, never goes on RF. Refused: kBadCall (`call` not
// a call of at most six characters with an SSID 0 to 15), kBadVia (an entry that cannot be encoded,
// more than eight, or a sub-port outside 0 to 15), kKissByte (a FEND or FESC byte anywhere in the
// information, which would cut the frame on the link), kTooLongForRf (more than kMaxRfInfo
// information bytes), kNotTnc2 (a source or destination that is no APRS-IS address, a CR or LF in
// the information).
ThirdParty BuildThirdParty(const Tnc2Packet& packet, std::string_view call, std::string_view via,
                           int subPort);

}  // namespace skyrelay::igate
