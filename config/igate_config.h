// The iGate keys of SKYRELAY.INI (IGSERVER, IGLOGIN, IGFILTER, IGTXVIA, IGTXPORT, IGTXLIMIT,
// IGMAXHOPS, DIGIFALLBACK). Like the channel protections they live outside the parameter
// table: their lines are read and echoed like every line and these keys are picked out of
// them. A file without them runs no iGate and changes nothing.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "config/protection_config.h"
#include "igate/heard_table.h"
#include "util/bytes.h"

namespace skyrelay::config {

struct IgateSettings {
  bool enabled = false;       // an IGSERVER line with a server the station can use
  std::string host;           // IGSERVER host[:port]
  std::string port = "14580";
  Bytes call;                 // IGLOGIN call, upper-cased, with its SSID ("N0CALL-10")
  int passcode = -1;          // IGLOGIN passcode; -1 logs in unverified: the server only sends
  Bytes filter;               // IGFILTER, its case kept ("m/50"); empty: no filter at login
  Bytes txVia;                // IGTXVIA, the RF path of gated messages; empty: nothing to RF
  int txPort = -1;            // IGTXPORT: the link's place in StationConfig::links; -1 unset
  igate::TxGateSettings tx;   // IGTXLIMIT, IGMAXHOPS and the hour and hold of the heard table
  bool digiFallback = false;  // DIGIFALLBACK ON: repeat only while the APRS-IS link is down

  // Messages from the internet may go to RF: a path to send them on. The station also needs
  // the server to have verified its login before it sends any.
  bool mayTransmit() const { return enabled && !txVia.empty(); }
};

// The iGate keys, as the check's typo suggestions and the readers name them.
inline constexpr std::string_view kIgateKeys[] = {"IGSERVER", "IGLOGIN",   "IGFILTER",  "IGTXVIA",
                                                  "IGTXPORT", "IGTXLIMIT", "IGMAXHOPS", "DIGIFALLBACK"};

// The APRS-IS port a server is reached on when IGSERVER names none.
inline constexpr std::string_view kDefaultIgatePort = "14580";
// The longest IGFILTER the station sends: the login line must stay within the 510 bytes a
// server takes, whatever the call and the version.
inline constexpr size_t kMaxIgateFilter = 400;

struct IgateReading {
  IgateSettings settings;
  std::vector<IgnoredKey> ignored;  // in the order of the file
};

// Picks the iGate keys out of the file's lines (as SplitConfigLines gives them, their case
// as written): the last line with a key wins, a value the key does not take is ignored and
// said. IGFILTER keeps its case; the other values are read upper-cased. An IGSERVER without
// a usable IGLOGIN runs no iGate (and is said too).
IgateReading ReadIgate(const std::vector<Bytes>& lines);

}  // namespace skyrelay::config
