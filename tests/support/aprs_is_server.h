// A fake APRS-IS server for tests: it listens on 127.0.0.1 at a port the kernel picks, takes
// one client at a time (a new one replaces the last), greets it with a "#" banner, answers
// its login line with "# logresp CALL verified, server TEST" (or "unverified"), and records
// every line the client sends. On demand it sends heartbeats, lines, floods of lines, goes
// silent, closes or resets the connection. Its own thread serves the socket, so a client
// under test may block or poll as it likes; each command returns once it has been carried out.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace skyrelay::testing {

class AprsIsServer {
 public:
  // Listening on `port` (0: one the kernel picks); listening() false when that failed.
  explicit AprsIsServer(int port = 0);
  ~AprsIsServer();
  AprsIsServer(const AprsIsServer&) = delete;
  AprsIsServer& operator=(const AprsIsServer&) = delete;

  int port() const { return port_; }
  bool listening() const { return listener_ >= 0; }
  // "127.0.0.1:PORT".
  std::string address() const;

  // How the next logins are answered: "verified" (the default) or "unverified".
  void AnswerVerified(bool verified);

  // Waits up to `seconds` for: the count of connections taken so far to reach `n`; the login
  // line of the current connection; `n` lines in all (login lines included).
  bool WaitForConnections(int n, double seconds = 5);
  bool WaitForLogin(double seconds = 5);
  bool WaitForLines(size_t n, double seconds = 5);
  // Waits until everything queued has been written to the client (false when it went).
  bool WaitUntilSent(double seconds = 5);

  int connections() const;
  bool connected() const;
  // The current connection's login line, without its line end; empty before it came.
  std::string login() const;
  // Every line received on every connection, in order, without line ends.
  std::vector<std::string> lines() const;

  // To the current client; false when there is none. Each line gets CR LF.
  bool SendLine(std::string_view line);
  bool SendHeartbeat();  // "# TEST heartbeat"
  bool SendFlood(size_t n, std::string_view line);
  bool SendBytes(std::string_view bytes);  // as they are, no line end
  // Stops reading and writing on the current connection, which stays open: what a server
  // that hangs looks like to its client. Queued lines stay unsent.
  void GoSilent();
  // Ends the current connection: closed (FIN), or reset (RST) as a crashed host's kernel does.
  void Drop();
  void Reset();

 private:
  enum class Command { kDrop, kReset, kSilent, kStop };

  void Serve();
  void ServeUntilStopped();
  void Wake();
  // Queues `command`, wakes the thread and waits until it has carried it out.
  void Run(Command command);
  bool Queue(std::string bytes);
  bool WaitFor(const std::function<bool()>& done, double seconds);
  void Close(bool reset);
  void TakeBytes(const char* data, size_t size);

  int listener_ = -1;
  int wake_ = -1;  // eventfd
  int port_ = 0;

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  // Guarded by mutex_.
  int conn_ = -1;
  bool silent_ = false;
  bool verified_ = true;
  int connections_ = 0;
  std::string pending_;  // bytes received, not yet a whole line
  std::string outgoing_;
  std::string login_;
  bool loggedIn_ = false;
  std::vector<std::string> lines_;
  std::deque<Command> commands_;
  long commandsDone_ = 0;
  long commandsQueued_ = 0;
  long generation_ = 0;   // grows with every connection taken or closed
  bool stopped_ = false;  // the thread has ended

  std::thread thread_;
};

}  // namespace skyrelay::testing
