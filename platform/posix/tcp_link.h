// KISS over TCP on Linux: a COM port whose ./COM1 (./COM2) link reads "tcp:HOST:PORT" is a
// connection to a software TNC's KISS TCP port (Dire Wolf's KISSPORT, 8001 by default) in
// place of a serial device. The link comes back by itself: it reconnects with backoff and
// jitter, resolving the name again each time on a thread of its own within a bound, and
// never makes the station wait. Also the address parser and the connect-and-close probe the
// configuration check uses, so both read an address the same way.
#pragma once

#include <sys/socket.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/posix/events.h"
#include "platform/serial.h"

namespace skyrelay::platform::posix {

// What a COM link's text names: "tcp:" (any case) and then the server.
bool IsTcpTarget(std::string_view linkTarget);

struct TcpAddress {
  std::string host;  // a name, an IPv4 address, or an IPv6 address without its brackets
  std::string port;  // 1 to 65535, digits only
};

// How a KISS TCP address is written, for the fix of one that does not parse.
inline constexpr const char* kTcpAddressForm =
    "write tcp:HOST:PORT, e.g. tcp:127.0.0.1:8001, tcp:[::1]:8001 or tcp:localhost:8001";

struct ParsedTcpAddress {
  std::optional<TcpAddress> address;
  std::string error;  // why it does not parse ("the port is missing", ...)
};

// Reads "tcp:HOST:PORT" or "tcp:[IPV6]:PORT" (the prefix in any case, as DOS names are
// case-blind; host names and hexadecimal digits are case-blind too).
ParsedTcpAddress ParseTcpAddress(std::string_view linkTarget);

// One address a name resolved to, ready for connect().
struct SocketAddress {
  sockaddr_storage storage{};
  socklen_t length = 0;
};
// "127.0.0.1 port 8001", "::1 port 8001".
std::string AddressText(const SocketAddress& address);

struct Resolution {
  std::vector<SocketAddress> addresses;  // in the resolver's order; empty on failure
  std::string error;                     // why not
};
using Resolver = std::function<Resolution(const std::string& host, const std::string& port)>;
// The system's resolver (getaddrinfo, TCP only, every address family).
Resolution SystemResolve(const std::string& host, const std::string& port);

struct TcpOptions {
  int64_t resolveBoundNanos = 10'000'000'000;  // a name lookup that takes longer has failed
  int64_t connectBoundNanos = 5'000'000'000;   // per address; a silent host has failed
  int64_t firstRetryNanos = 1'000'000'000;     // the backoff starts here and doubles...
  int64_t maxRetryNanos = 60'000'000'000;      // ...up to this
  // A connection that stayed up this long was a good one: the next loss starts the backoff
  // afresh. A server that accepts and drops at once keeps backing off instead.
  int64_t stableNanos = 60'000'000'000;
  Resolver resolve = SystemResolve;
};

// The wait before reconnect attempt `attempt` (0 for the first after a loss): first * 2^attempt
// up to max, then drawn between half of that and all of it by `jitter` (0 <= jitter < 1), so
// that stations that lost the same server do not all come back at the same moment.
int64_t RetryDelayNanos(int attempt, double jitter, const TcpOptions& options);

// The failure the station stops with when COM `comNumber`'s link text `linkTarget` is no
// address it can use ("Bad file name" and why, with the form to write); absent when it is.
std::optional<Failure> TcpAddressFailure(int comNumber, const std::string& linkTarget);

// Resolves `address` within the bound (on a thread; the caller waits for it).
Resolution ResolveWithin(const TcpAddress& address, const TcpOptions& options);

// Opens COM `comNumber` as a KISS TCP link to `linkTarget`: the address is parsed ("Bad file
// name" when it does not) and resolved ("Device unavailable" when it does not), then one
// connection attempt is made, waiting at most the connect bound. A server that does not
// answer is no failure: the link opens down (OpenResult::down says why) and keeps trying.
OpenResult OpenTcpLink(PosixEvents& events, int comNumber, const std::string& linkTarget,
                       TcpOptions options = {});

// A stream to `address` that comes back by itself, named `name` in what it says ("APRS-IS
// rotate.aprs2.net:14580"): it opens down, without a lookup or a connect of its own, and
// makes its first attempt at its first Read, the name resolved on a thread like every later
// attempt. OpenResult::down says it is connecting.
OpenResult OpenTcpStream(PosixEvents& events, std::string name, TcpAddress address,
                         TcpOptions options = {});

// The configuration check's look at a KISS TCP server: resolve, connect, close; nothing is
// sent. `answered` names the address that took the connection.
struct TcpProbe {
  std::string parseError;
  std::string resolveError;
  std::optional<std::string> answered;
  std::string connectError;  // when no address answered: the last one's reason
};
TcpProbe ProbeTcpServer(std::string_view linkTarget, const TcpOptions& options = {});

}  // namespace skyrelay::platform::posix
