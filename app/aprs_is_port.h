// The station's APRS-IS connection: one TCP stream to the server (a platform link that comes
// back by itself), the login line sent on every connection, the server's lines read in and
// taken apart, the login answer, the heartbeat watch and the lines sent up. Nothing the server
// sends is trusted: a line is at most igate::kMaxLineLength bytes (longer ones are skipped to
// their end and counted, never held whole), a drain takes a bounded number of bytes, and a
// server that sends nothing for kHeartbeatTimeoutNanos is dropped and reconnected. Nothing is
// kept for later while the link is down: what could not be sent is counted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/event_sink.h"
#include "igate/server_line.h"
#include "link/internet_port.h"
#include "platform/serial.h"
#include "util/bytes.h"

namespace skyrelay::app {

// A server comments ("# aprsc ...") every 20 s or so; three of those missed, and then as long
// again for a slow path, is a server that has stopped answering. The keepalive of the socket
// only finds a dead host, not a live one whose server process hangs.
inline constexpr int64_t kHeartbeatTimeoutNanos = 90'000'000'000;
// Lines sent while the socket does not take them wait here, up to this many bytes; a line
// that does not fit is not sent (and counted). Sixteen full lines.
inline constexpr size_t kMaxInternetOutgoing = 16 * 512;

// One thing a drain of the stream brought.
struct InternetHappening {
  enum class Kind {
    kNone,      // nothing (more) waits now
    kMore,      // the drain's bound is reached: bytes may still wait
    kUp,        // connected, the login sent; detail: the server's name
    kAnswered,  // the server answered the login (once per connection)
    kLost,      // the connection went; detail: why
    kPacket,    // a packet line from the server
  };
  Kind kind = Kind::kNone;
  std::string detail;
  igate::Logresp answer;      // kAnswered
  igate::Tnc2Packet packet;   // kPacket
};

class AprsIsPort : public link::InternetPort {
 public:
  // `link` as the platform opened it, `down` what its opening said (empty: up already);
  // `login`: the login line with its CR LF; `server`: the name the lines say ("host:port").
  AprsIsPort(std::unique_ptr<platform::SerialLink> link, std::string_view down, Bytes login,
             std::string server, int passcode, int64_t nowNanos,
             int64_t heartbeatTimeoutNanos = kHeartbeatTimeoutNanos);
  ~AprsIsPort() override;
  AprsIsPort(const AprsIsPort&) = delete;
  AprsIsPort& operator=(const AprsIsPort&) = delete;

  // Connected and the login handed to the socket: lines sent now follow the login on this
  // connection. False as soon as the stream is down, before the loss is polled.
  bool Up() const override { return up_ && link_->Up(); }
  bool Verified() const override { return Up() && verified_; }
  bool SendLine(std::string_view line) override;

  // The next thing the stream brings at the monotonic `nowNanos`, taking at most `budget`
  // bytes off it (`budget` is lowered by what was taken). A connection silent for the
  // heartbeat time-out is dropped here (its loss is the next happening).
  InternetHappening Poll(int64_t nowNanos, size_t& budget);
  // Writes what waits to go out, as far as the socket takes it now.
  void Flush();
  // The monotonic instant by which Poll must run again: the heartbeat time-out while up.
  int64_t WakeAt() const;
  // The counts since the last call; taking them clears them.
  InternetLineCounts TakeCounts();
  const std::string& server() const { return server_; }
  // The bytes of the line being read that are held: never more than a line and its CR.
  size_t lineBytesHeld() const { return line_.size(); }
  void Close();

 private:
  // A whole line, its LF taken off: counted, and a packet or the login answer returned.
  InternetHappening TakeLine(int64_t nowNanos);
  void Connected(int64_t nowNanos);
  void Lost();

  std::unique_ptr<platform::SerialLink> link_;
  Bytes login_;
  std::string server_;
  int passcode_;
  int64_t heartbeatTimeout_;
  bool up_ = false;
  bool answered_ = false;
  bool verified_ = false;
  bool announceUp_ = false;  // up at the opening: said at the first Poll
  int64_t lastLineAt_ = 0;   // monotonic: the login sent, or the last whole line heard
  Bytes line_;               // the line being read, at most kMaxLineLength + 1 bytes
  bool overlong_ = false;    // the line being read has passed the bound: skipped to its end
  std::deque<Bytes> outgoing_;  // whole lines with CR LF; the front one perhaps begun
  size_t frontSent_ = 0;
  bool loginQueued_ = false;  // the front of outgoing_ is the login, not yet all written
  size_t outgoingBytes_ = 0;
  InternetLineCounts counts_;
};

// What every console line of the APRS-IS link begins with.
inline constexpr std::string_view kInternetLineHead = "APRS-IS: ";

// The console lines of the APRS-IS link, begun by kInternetLineHead (server text escaped).
Bytes InternetEventLine(const InternetEvent& event);
// At start-up, for a login with passcode -1: the station only reads.
Bytes InternetReadOnlyLine(std::string_view call);
// The change a console line of InternetEventLine says (kUp: connected, the login sent; kLost:
// connection gone), for a reader of the console log that follows the link as the station
// did; absent for any other line.
std::optional<InternetEvent::State> InternetEventStateOf(std::string_view line);

}  // namespace skyrelay::app
