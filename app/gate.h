// The iGate's decisions, each with its reason: a frame heard on RF goes up to APRS-IS or
// not, a packet from APRS-IS goes to RF or not. Pure like the heard-frame decision: they
// read the settings, the heard table and the state of the link and change nothing; the
// Station carries them out, the dry run and the report read them.
#pragma once

#include <cstdint>
#include <span>

#include "ax25/heard_frame.h"
#include "config/station_config.h"
#include "igate/heard_table.h"
#include "igate/reason.h"
#include "igate/rf_to_is.h"
#include "igate/server_line.h"
#include "link/fanout.h"
#include "util/bytes.h"

namespace skyrelay::app {

// The APRS-IS link as the decisions see it.
enum class InternetLink {
  kUp,          // connected, and the server verified the login
  kUnverified,  // connected, the login not verified (passcode -1, or the server said so)
  kDown,        // not connected (or no connection attached)
};

// What becomes of a heard frame on the internet side.
struct GateDecision {
  bool decided = false;  // the station runs an iGate: every heard frame gets a decision
  igate::Reason reason = igate::Reason::kGated;  // kGated, or why not
  Bytes line;  // kGated: the TNC2 line to send, without CR LF
  bool gated() const { return decided && reason == igate::Reason::kGated; }
};

// The gate decision for `frame` heard on RF, with the link as `link` stands: the frame's own
// reasons first (GateToInternet: not UI, a generic query, TCPIP/TCPXX/NOGATE/RFONLY in the
// path, a third-party frame from the internet, ...), then kUnverified or kLinkDown for a
// frame that would go up. Undecided when the station runs no iGate. Duplicates are not
// dropped here: the servers drop them and want every copy for their own view.
// `read`: the frame as igate::ReadHeardFrame read it, when the caller has read it already
// (for its heard table); read here when null. `header`: its addresses as its monitor text
// writes them, when the caller has that text; made here when empty.
GateDecision DecideGateUp(const config::StationConfig& config, InternetLink link,
                          const ax25::HeardFrame& frame, const igate::HeardFrame* read = nullptr,
                          std::string_view header = {});

// What becomes of a packet from APRS-IS on the RF side.
struct RfGateDecision {
  // kAddresseeLocal or kSenderPosition when sent; otherwise why not (kNotMessage for every
  // packet that is no message and no owed position: most of what a server sends).
  igate::Reason reason = igate::Reason::kNotMessage;
  bool sent() const {
    return reason == igate::Reason::kAddresseeLocal || reason == igate::Reason::kSenderPosition;
  }
  Bytes frame;          // sent: the third-party frame, FEND to FEND
  link::FanOut fanOut;  // sent: its copies on IGTXPORT, each write counting `lines`
  // sent: the console lines in order: a blank, " IS:" and the packet, then the OUT lines.
  std::vector<Bytes> lines;
};

// What deciding on a server packet reads.
struct InternetContext {
  const config::StationConfig& config;
  const igate::HeardTable& heard;
  std::span<const link::FanOutTarget> targets;  // the station's links in their order
  InternetLink link = InternetLink::kUp;
  int64_t nowSeconds = 0;  // the clock the heard table counts in
  bool text = true;        // false: no console lines (see HeardContext::text)
};

// The decision for `packet` from the server. Only when the station may transmit
// (IGTXVIA set, IGTXPORT a link) is anything sent: kUnverified while the login is not
// verified, then the heard table's rules (HeardTable::Decide), then the third-party frame
// (BuildThirdParty: kBadCall, kBadVia, kKissByte, kTooLongForRf, kNotTnc2). Sent on the
// IGTXPORT link alone, on each sub-port its mask enables. q constructs never reach RF: the
// frame's inner path is always TCPIP,CALL*.
RfGateDecision DecideGateDown(const InternetContext& context, const igate::Tnc2Packet& packet);

// The station gates anything to RF: IGTXVIA set and IGTXPORT one of its links.
bool GatesToRf(const config::StationConfig& config);

// The console line that names a packet from the server: " IS:" and its TNC2 text.
Bytes InternetPacketLine(const igate::Tnc2Packet& packet);
// The packet's TNC2 text: SRC>DEST,PATH:info.
Bytes Tnc2Text(const igate::Tnc2Packet& packet);

}  // namespace skyrelay::app
