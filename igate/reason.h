// Why the iGate gated something or did not: one enum for every gating step (heard frame to
// the internet, server line, message to RF), each with its word in one table.
#pragma once

#include <string_view>

namespace skyrelay::igate {

enum class Reason {
  // A heard frame to the internet.
  kGated,               // the frame goes up as a TNC2 line
  kCutShort,            // the addresses or the frame end before they should
  kNotUi,               // the control byte is not 03 (UI) or the PID not F0
  kBadAddress,          // a call byte that is not an upper-case letter, a digit or trailing blank
  kPathTooLong,         // more than the eight digipeaters AX.25 allows
  kEmptyInfo,           // nothing in the information field (before a CR or LF)
  kGenericQuery,        // the information starts with "?": answers would flood the channel
  kInternetPath,        // TCPIP or TCPXX in the path: it came from the internet
  kNoGatePath,          // NOGATE or RFONLY in the path: the sender asked to stay on RF
  kThirdPartyInternet,  // a third-party frame whose inner header holds TCPIP, TCPXX or a
                        // q construct: an iGate put it on RF from the internet
  kBadThirdParty,       // a third-party frame whose inner part is no TNC2 packet
  kLineTooLong,         // a server line, or the line to upload, longer than 510 bytes
  kBadCall,             // the iGate's own call cannot be written on the line or the frame
  kOwnFrame,            // the station's own frame (source MYCALL) heard back on RF: what it
                        // sends goes up on its own login (sendto=IS), never again as heard
  // A line from the server.
  kPacket,   // a TNC2 packet
  kComment,  // "#": a heartbeat or other server comment
  kLogresp,  // "# logresp CALL verified|unverified, server NAME"
  kNotTnc2,  // neither a comment nor SRC>DEST[,PATH]:info with valid addresses
  // A packet from the server to RF.
  kNotMessage,           // the information is no ":ADDRESSEE:text" message
  kKissByte,             // a FEND or FESC byte, which would end or break the KISS frame
                         // (heard: a FESC that escapes nothing)
  kTooLongForRf,         // the third-party information would exceed 256 bytes
  kBadVia,               // the RF path or sub-port for gated packets cannot be encoded
  kAddresseeLocal,       // sent: the addressee is near on RF and nothing holds it back
  kAddresseeNotHeard,    // the addressee was not heard on RF within the hour
  kAddresseeTooFar,      // heard only through more digipeaters than allowed
  kAddresseeOnInternet,  // the addressee was heard through the internet within the hour
  kSenderOnRf,           // the sender was heard on RF: the addressee hears it directly
  kSenderNoGate,         // TCPXX, NOGATE or RFONLY in the sender's path
  kDuplicateMessage,     // the same message went to RF within the hold
  kTxRate,               // the per-minute or per-five-minutes limit is reached
  kSenderPosition,      // sent: the next position of a station whose message went to RF
  // The link to the server, for both directions.
  kUnverified,  // the server has not verified the login (passcode -1, or it said so): an
                // unverified station may not put packets on APRS-IS nor gate any to RF
  kLinkDown,    // the APRS-IS link is down: nothing is sent, nothing kept for later
};

// The reason's word, lower-case with underscores ("generic_query"), as logs and metrics
// write it.
std::string_view ReasonWord(Reason reason);

}  // namespace skyrelay::igate
