// The station's side of its APRS-IS connection, as the gating and the beacons use it: whether
// the link is up, whether the server verified the login, and one line out. The connection
// itself (login, the server's lines, heartbeats, reconnecting) lives behind it.
#pragma once

#include <string_view>

namespace skyrelay::link {

class InternetPort {
 public:
  virtual ~InternetPort() = default;
  // Connected and logged in: a line sent now goes to the server.
  virtual bool Up() const = 0;
  // The server answered the login with "verified"; false before its answer, after a loss and
  // for an unverified login (passcode -1), which may only read.
  virtual bool Verified() const = 0;
  // Sends one line, without its CR LF (the port adds them). False when it was not sent: the
  // link is down or the line is longer than a server takes. Nothing is kept for later.
  virtual bool SendLine(std::string_view line) = 0;
};

}  // namespace skyrelay::link
