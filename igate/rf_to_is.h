// A frame heard on RF to the line an iGate uploads to APRS-IS, or the reason it stays off
// the internet. Pure: the frame in (as the station holds it, FEND to FEND), a value out.
#pragma once

#include <string_view>
#include <vector>

#include "ax25/heard_frame.h"
#include "igate/reason.h"
#include "igate/server_line.h"
#include "util/bytes.h"

namespace skyrelay::igate {

struct Upload {
  Reason reason = Reason::kCutShort;  // kGated, or why not
  Bytes line;                         // kGated: the TNC2 line, without CR LF
};

// The line for `frame` heard by the iGate `call`: SRC>DEST,PATH,qAR,CALL:info, the path as
// heard with its "*" marks as the monitor text writes them, the information byte for byte up
// to its first CR or LF (a FEND or FESC in it as the byte itself: the frame's KISS escapes
// are undone first); qAO instead of qAR when the iGate sends nothing to RF
// (`transmits` false). A third-party frame ("}" information) goes up as its inner packet,
// which the same rules judge again. Not gated: kCutShort, kNotUi, kBadAddress, kPathTooLong,
// kInternetPath, kNoGatePath, kEmptyInfo, kGenericQuery, kThirdPartyInternet,
// kBadThirdParty, kLineTooLong (longer than a server takes), kBadCall (`call` is no APRS-IS
// call), kKissByte (a FESC before anything but TFEND or TFESC: a broken escape).
Upload GateToInternet(std::string_view frame, std::string_view call, bool transmits);

// The parts of a frame the iGate reads, for a frame of well-formed addresses.
struct HeardFrame {
  Reason reason = Reason::kCutShort;  // kGated when the frame has the parts below
  Bytes source;                       // "N1ABC-7"
  // What the iGate asks of the path, read from its address fields in place: the digipeaters
  // it came through (HopsOf the path as HeardPath gives it), and whether an entry names
  // TCPIP or TCPXX, or NOGATE or RFONLY (PathNames).
  int hops = 0;
  bool internetPath = false;
  bool noGatePath = false;
  std::string_view info;  // up to its first CR or LF, inside the frame given
  // A third-party frame ("}" information): its inner header through the first ":" of the
  // information after the "}", as ReadTnc2 reads it (views into the frame), read once for the
  // gate and the heard table. kNotTnc2 for any other frame.
  Tnc2Read inner;
};

// The frame checked and taken apart: kCutShort (addresses past the end, no closing FEND or
// no control and PID bytes), kNotUi, kBadAddress, kPathTooLong; otherwise kGated.
HeardFrame ReadHeardFrame(std::string_view frame);

// The same read from the station's view of the frame, parsed once already.
HeardFrame ReadHeardFrame(const ax25::HeardFrame& view);

// GateToInternet for a frame already read (ReadHeardFrame of the same `frame`), so that a
// caller that also notes the frame in its HeardTable reads it once. `header`: the frame's
// addresses as its monitor text writes them (ax25::MonitorAddresses), when the caller has
// them already; made here when empty.
Upload GateToInternet(const HeardFrame& heard, std::string_view frame, std::string_view call,
                      bool transmits, std::string_view header = {});

// The digipeaters a frame came through, from its path as HeardPath gives it: the repeated
// entries, where a used-up flood or trace alias ("WIDE2*") right after another repeated
// entry is the digipeater before it finishing the hop, not one of its own:
// N2DIG*,WIDE1* and N2DIG*,K3DIG*,WIDE2* are 1 and 2 hops, WIDE1*,WIDE2-1 is 1. A spent
// alias is letters and one digit 1 to 7 (WIDE2, TRACE3, a state's NY2), so a digipeater whose
// call has that form counts as finishing the hop of the one before it.
int HopsOf(const std::vector<Bytes>& path);

}  // namespace skyrelay::igate
