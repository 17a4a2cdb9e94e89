// A small TCP server for tests: it listens on 127.0.0.1 at a port the kernel picks (free at
// run time, so tests running side by side never share one), takes one connection at a time,
// and stages what a software TNC's KISS port does and what it cannot: sending, not reading,
// closing, resetting, going away and coming back on the same port.
#pragma once

#include <functional>
#include <string>

namespace skyrelay::testing {

class TcpServer {
 public:
  TcpServer();  // listening; listening() false when that failed
  ~TcpServer();
  TcpServer(const TcpServer&) = delete;
  TcpServer& operator=(const TcpServer&) = delete;

  int port() const { return port_; }
  bool listening() const { return listener_ >= 0; }
  bool connected() const { return conn_ >= 0; }
  // "tcp:127.0.0.1:PORT", what a COM link names.
  std::string target() const;

  // Stops listening (connections are refused) and listens again on the same port.
  void StopListening();
  bool Listen();
  // The receive buffer of the connections taken from now on (a server that reads slowly).
  void SetReceiveBuffer(int bytes);

  // Takes the next connection within `seconds`, dropping the one before.
  bool Accept(double seconds = 5);
  // Sends every byte, waiting up to `seconds`; false when the connection went.
  bool Send(const std::string& bytes, double seconds = 5);
  // Reads what comes within `seconds` until `n` bytes have come; returns them.
  std::string Receive(size_t n, double seconds = 5);
  // Reads until the bytes received hold `needle` or `seconds` pass.
  bool ReceiveUntil(const std::string& needle, double seconds = 5);
  const std::string& received() const { return received_; }
  void ClearReceived() { received_.clear(); }
  // Ends the connection: closed, or reset (RST) as a crashed server's kernel does.
  void Drop();
  void Reset();

 private:
  // Reads from the connection into received_ until `done()` holds, it ends or `seconds` pass.
  bool ReadUntil(const std::function<bool()>& done, double seconds);

  int listener_ = -1;
  int conn_ = -1;
  int port_ = 0;
  int receiveBuffer_ = 0;
  std::string received_;
};

// Binds a Unix socket at `path` and closes it again: the socket file stays, for tests of what
// the station does with a socket where it expects a file. False when it cannot be made.
bool MakeSocketFile(const std::string& path);

}  // namespace skyrelay::testing
