// End-to-end runs of the metrics file: the real build/skyrelay with --metrics, the start-up
// refusals, what takes the file's place while the station runs, a real station repeating
// frames over a pseudo-terminal while Debian's node_exporter (textfile collector) and
// Prometheus (scraping every second), started here on free loopback ports, carry its counts
// to Prometheus's HTTP API, a KISS TCP link whose server goes away and comes back, as the
// file shows it, and the metrics page's node_exporter recipe with the station and node_exporter
// each under a user of its own.
#include <arpa/inet.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/harness.h"
#include "tests/support/tcp_server.h"

namespace skyrelay::e2e {
namespace {

namespace fs = std::filesystem;

// A KISS frame on sub-port 0: SOURCE>APRS,PATH:info; a path entry ending in "*" has been
// repeated.
std::string Frame(const std::string& source, const std::vector<std::string>& path,
                  const std::string& info) {
  // Turns "WIDE2-2" into call WIDE2 with SSID 2. A trailing "*" is stripped and becomes bit 0x80,
  // the AX.25 has-been-repeated mark, so "RPT*" as the last path entry is sent as RPT, SSID 0,
  // with flags 0x81. The call must not be empty, because back() reads its last character.
  auto field = [](std::string call, int flags) {
    if (call.back() == '*') {
      call.pop_back();
      flags |= 0x80;
    }
    size_t dash = call.find('-');
    return Field(call.substr(0, dash), dash == std::string::npos ? 0 : std::stoi(call.substr(dash + 1)),
                 flags);
  };
  // The zero byte is added on its own, because a string literal converted to std::string ends at
  // its first NUL and "\xC0\0" would lose it.
  std::string frame = "\xC0";
  frame += '\0';
  // AX.25 puts the destination before the source. Bit 0x01 marks the last address, so the source
  // carries it when there is no path; otherwise the last path entry does.
  frame += field("APRS", 0) + field(source, path.empty() ? 1 : 0);
  for (size_t i = 0; i < path.size(); ++i) frame += field(path[i], i + 1 == path.size() ? 1 : 0);
  // 0x03 and 0xF0 are the control byte of a UI frame and the "no layer 3" protocol byte. The info
  // goes in without KISS escaping, so callers must keep 0xC0 and 0xDB out of it.
  return frame + "\x03\xF0" + info + "\xC0";
}

size_t CountStartingWith(const std::vector<std::string>& lines, const std::string& prefix) {
  size_t n = 0;
  for (const std::string& line : lines) n += line.find(prefix) != std::string::npos;
  return n;
}

// A copy of /dev/null at `path` (character device 1,3); only root may make one.
bool MakeNullDevice(const std::string& path) {
  return mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
}

// The process's umask set for the life of the object (children started meanwhile get it).
class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : old_(umask(mask)) {}
  ~ScopedUmask() { umask(old_); }
  ScopedUmask(const ScopedUmask&) = delete;
  ScopedUmask& operator=(const ScopedUmask&) = delete;

 private:
  mode_t old_;
};

// A loopback port nobody listens on now (the kernel's pick for a socket bound to port 0).
int FreePort() {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  int port = -1;
  // After bind the kernel has chosen the port, and getsockname reads it back. If either call fails
  // the result stays -1.
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
    port = ntohs(address.sin_port);
  }
  // The port is free again from here, so another process can take it before the caller's server
  // listens; Server retries for that reason.
  close(fd);
  return port;
}

// The body of an HTTP GET of `target` on the loopback `port`, or nothing when it failed.
std::optional<std::string> HttpGet(int port, const std::string& target) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Two seconds bound a single read, not the whole request, so a server that accepts and then says
  // nothing cannot hang the test.
  timeval timeout{2, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return std::nullopt;
  }
  // With HTTP/1.0 the server closes the connection after its answer. The read loop below relies on
  // that to find the end, and the body comes without chunk sizes mixed in.
  const std::string request = "GET " + target + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
  if (write(fd, request.data(), request.size()) != static_cast<ssize_t>(request.size())) {
    close(fd);
    return std::nullopt;
  }
  std::string response;
  char buffer[4096];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) response.append(buffer, n);
  close(fd);
  // In "HTTP/1.0 200 OK" the status code sits at offset 9, after eight characters of version and a
  // space. Any status but 200 counts as a failure, so a server that is still starting is asked
  // again.
  if (response.rfind("HTTP/1.", 0) != 0 || response.substr(9, 3) != "200") return std::nullopt;
  size_t body = response.find("\r\n\r\n");
  return body == std::string::npos ? std::nullopt : std::optional(response.substr(body + 4));
}

// Percent-encodes a PromQL query for the request line: "{" becomes %7B and a double quote %22,
// while letters, digits, "_", "-" and "." stay as they are. The loop takes unsigned chars because
// isalnum is undefined for negative values.
std::string UrlEncoded(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '_' || c == '-' || c == '.') {
      out += static_cast<char>(c);
    } else {
      // Room for "%", two hex digits and the terminating NUL.
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    }
  }
  return out;
}

// The value of an instant query with one result, as Prometheus's API gives it
// ("value":[time,"text"]); nothing when there is no single result.
std::optional<std::string> QueryValue(int port, const std::string& query) {
  std::optional<std::string> body = HttpGet(port, "/api/v1/query?query=" + UrlEncoded(query));
  if (!body) return std::nullopt;
  size_t at = body->find("\"value\":[");
  // A second "value" means several series matched. Picking one of them would hide a wrong query,
  // so the answer is nothing, as it is for an empty result.
  if (at == std::string::npos || body->find("\"value\":[", at + 1) != std::string::npos) {
    return std::nullopt;
  }
  // The sample's text starts after the comma and quote that follow the timestamp:
  // "value":[1700000000.1,"6"] gives 6.
  size_t open = body->find(",\"", at);
  size_t close = body->find('"', open + 2);
  if (open == std::string::npos || close == std::string::npos) return std::nullopt;
  return body->substr(open + 2, close - open - 2);
}

// Polls `done` until it holds or the time is up. A slow `done`, such as an HTTP query, can carry
// the wait past `seconds`, as the clock is read between rounds.
bool Eventually(const std::function<bool()>& done, double seconds,
                const std::vector<Process*>& pump = {}) {
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    // Reading the children's output is also the pause between polls. A child whose pipe filled up
    // would block on its own logging and stop serving.
    for (Process* p : pump) p->ReadFor(0.05);
    if (pump.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // One last look after the deadline, so a condition met during the final pause still counts, and
  // `done` runs at least once even with zero seconds.
  return done();
}

// A program of a Debian package, started on a fresh loopback port; started again on another
// port when one was taken between the pick and the listen (other tests run beside this one).
struct Server {
  // Makes up to three attempts, each with a new port and arguments built for it. `ready` turns
  // true once `readyPath` answers with status 200 within 20 s. After three failures the last
  // process is kept, so the test can print its stderr; callers must check `ready` first.
  Server(const std::string& dir, const std::function<std::vector<std::string>(int)>& args,
         const std::string& program, const std::string& readyPath) {
    for (int attempt = 0; attempt < 3 && !ready; ++attempt) {
      port = FreePort();
      process = std::make_unique<Process>(dir, args(port), Console::kPipes, program);
      ready = process->started() &&
              Eventually([&] { return HttpGet(port, readyPath).has_value(); }, 20, {process.get()});
      if (!ready) {
        // The failed child is killed and waited for before the next attempt replaces it, so two
        // instances do not share one data directory.
        process->Signal(SIGKILL);
        process->Wait(5);
      }
    }
  }
  // Runs on an early return from a failed ASSERT too, so the servers do not outlive the test.
  ~Server() {
    if (process && process->started()) {
      process->Signal(SIGTERM);
      process->WaitOrKill(10);
    }
  }
  int port = -1;
  bool ready = false;
  std::unique_ptr<Process> process;
};

TEST(MetricsE2e, StartUpRefusesAPathThatCannotWorkAndStrayOptions) {
  ScratchDir dir;
  ASSERT_TRUE(dir.WriteIni("MYCALL N0CALL-1\r\n"));
  ASSERT_TRUE(dir.WriteFile("plain", "x"));
  fs::create_directory(dir.path() + "/textfile");
  ASSERT_EQ(mkfifo((dir.path() + "/fifo.prom").c_str(), 0600), 0);
  ASSERT_TRUE(testing::MakeSocketFile(dir.path() + "/socket.prom"));
  ASSERT_TRUE(dir.Symlink("link.prom", dir.path() + "/plain"));
  // A copy of /dev/null where a rename would make it a regular file; as another user than
  // root that case is left out.
  const bool device = MakeNullDevice(dir.path() + "/fakenull");
  const std::string notRegular =
      ", not a regular file: name a regular file, or a new one, with --metrics";
  const std::string stray =
      "skyrelay takes no arguments but its options (skyrelay --help); it reads SKYRELAY.INI in "
      "the current directory";
  const struct {
    std::vector<std::string> args;
    int code;
    std::vector<std::string> err;
  } cases[] = {
      {{"--metrics", "missing/skyrelay.prom"},
       1,
       {"Cannot write the metrics file",
        "missing/skyrelay.prom: No such file or directory: create the directory first, or name "
        "a file in one that exists"}},
      {{"--metrics", "plain/skyrelay.prom"},
       1,
       {"Cannot write the metrics file",
        "plain/skyrelay.prom: Not a directory: create the directory first, or name a file in "
        "one that exists"}},
      {{"--metrics", "textfile"},
       1,
       {"Cannot write the metrics file",
        "textfile: Is a directory: that is a directory; name a file in it"}},
      {{"--metrics", "fifo.prom"},
       1,
       {"Cannot write the metrics file", "fifo.prom: is a FIFO" + notRegular}},
      {{"--metrics", "socket.prom"},
       1,
       {"Cannot write the metrics file", "socket.prom: is a socket" + notRegular}},
      {{"--metrics", "link.prom"},
       1,
       {"Cannot write the metrics file",
        "link.prom: is a symbolic link, which is not followed: name the file itself with "
        "--metrics"}},
      {{"--metrics", "fakenull"},
       1,
       {"Cannot write the metrics file", "fakenull: is a character device" + notRegular}},
      {{"--metrics", "bad\x1b]0;x\x07/m.prom"},
       1,
       {"Cannot write the metrics file",
        "bad\\x1B]0;x\\x07/m.prom: No such file or directory: create the directory first, or "
        "name a file in one that exists"}},
      {{"--metrics"}, 2, {stray}},
      {{"--metrics", "a.prom", "--metrics", "b.prom"}, 2, {stray}},
      {{"--metrics", "a.prom", "x"}, 2, {stray}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.back());
    if (c.args.back() == "fakenull" && !device) continue;
    Process p(dir.path(), c.args);
    ExitStatus status = p.WaitOrKill(10);
    EXPECT_TRUE(status.exited && status.code == c.code) << Describe(status);
    EXPECT_EQ(p.ErrLines(), c.err);
    // Refused before the station starts: nothing on its console, no file made.
    EXPECT_EQ(p.out(), "");
  }
  EXPECT_FALSE(fs::exists(dir.path() + "/a.prom"));
  EXPECT_TRUE(fs::is_empty(dir.path() + "/textfile"));
  // Each refused path is what it was.
  EXPECT_TRUE(fs::is_fifo(fs::symlink_status(dir.path() + "/fifo.prom")));
  EXPECT_TRUE(fs::is_socket(fs::symlink_status(dir.path() + "/socket.prom")));
  EXPECT_TRUE(fs::is_symlink(dir.path() + "/link.prom"));
  EXPECT_EQ(ReadFile(dir.path() + "/plain"), "x");
  EXPECT_EQ(fs::is_character_file(fs::symlink_status(dir.path() + "/fakenull")), device);
}

// While the station runs, what takes the place of its file (a FIFO, a link, as root a
// device) is looked at before the next update and left as it is: the console says why once,
// the file it links to keeps its bytes, and the station stops as usual.
TEST(MetricsE2e, WhatTakesThePlaceOfTheFileWhileItRunsIsNeverRenamedOver) {
  const struct {
    std::string what;
    std::function<bool(const ScratchDir&, const std::string&)> put;
    fs::file_type type;
  } cases[] = {
      {"a FIFO", [](const ScratchDir&, const std::string& path) {
         return mkfifo(path.c_str(), 0600) == 0;
       }, fs::file_type::fifo},
      {"a symbolic link", [](const ScratchDir& dir, const std::string&) {
         return dir.Symlink("skyrelay.prom", dir.path() + "/victim");
       }, fs::file_type::symlink},
      {"a character device", [](const ScratchDir&, const std::string& path) {
         return MakeNullDevice(path);
       }, fs::file_type::character},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    ASSERT_TRUE(dir.WriteIni("MYCALL N0CALL-1\r\n"));
    ASSERT_TRUE(dir.WriteFile("victim", "precious"));
    const std::string path = dir.path() + "/skyrelay.prom";
    Process station(dir.path(), {"--metrics", "skyrelay.prom"});
    ASSERT_TRUE(station.ReadStdoutUntil("initalized", 10)) << station.err();
    ASSERT_TRUE(FileShows(path, "skyrelay_build_info", 5));
    ASSERT_TRUE(fs::remove(path));
    if (!c.put(dir, path)) {
      ASSERT_EQ(c.what, "a character device") << "only making a device may need root";
      continue;
    }
    ASSERT_TRUE(station.Signal(SIGTERM));  // the stop writes the file once more
    ExitStatus status = station.WaitOrKill(10);
    EXPECT_TRUE(status.exited && status.code == 0) << Describe(status) << station.err();
    EXPECT_EQ(CountStartingWith(station.OutLines(),
                                "METRICS: cannot replace skyrelay.prom: is " + c.what +
                                    ", not a regular file; THE FILE IS NOT UPDATED UNTIL IT "
                                    "WORKS AGAIN"),
              1u)
        << station.out();
    EXPECT_EQ(fs::symlink_status(path).type(), c.type);
    EXPECT_EQ(ReadFile(dir.path() + "/victim"), "precious");
  }
}

TEST(MetricsE2e, PrometheusFindsTheCountsTheConsoleShows) {
  ScratchDir dir;
  const std::string textfile = dir.path() + "/textfile";
  fs::create_directory(textfile);
  Pty com1;
  ASSERT_TRUE(com1.ok());
  ASSERT_TRUE(dir.Symlink("COM1", com1.slaveName()));
  // Identifies every 2 s, on sub-port 0 and reporting sub-port 1 too.
  ASSERT_TRUE(dir.WriteIni("MYCALL N0SKY-1\r\nUIFLOOD WIDE\r\nB 2\r\nHOLD 30\r\nCOMPORTA 1\r\n"
                           "BAUDA 9600\r\nPORTA 2100000000000000\r\n"));

  Server nodeExporter(
      dir.path(),
      [&](int port) {
        return std::vector<std::string>{"--web.listen-address=127.0.0.1:" + std::to_string(port),
                                        "--collector.disable-defaults", "--collector.textfile",
                                        "--collector.textfile.directory=" + textfile};
      },
      "/usr/bin/prometheus-node-exporter", "/metrics");
  ASSERT_TRUE(nodeExporter.ready) << (nodeExporter.process ? nodeExporter.process->err() : "");
  ASSERT_TRUE(dir.WriteFile("prometheus.yml",
                            "global:\n  scrape_interval: 1s\n  evaluation_interval: 1s\n"
                            "scrape_configs:\n  - job_name: node\n    static_configs:\n"
                            "      - targets: ['127.0.0.1:" +
                                std::to_string(nodeExporter.port) + "']\n"));
  Server prometheus(
      dir.path(),
      [&](int port) {
        return std::vector<std::string>{"--config.file=" + dir.path() + "/prometheus.yml",
                                        "--storage.tsdb.path=" + dir.path() + "/tsdb",
                                        "--web.listen-address=127.0.0.1:" + std::to_string(port)};
      },
      "/usr/bin/prometheus", "/-/ready");
  ASSERT_TRUE(prometheus.ready) << (prometheus.process ? prometheus.process->err() : "");

  Process station(dir.path(), {"--metrics", textfile + "/skyrelay.prom"});
  ASSERT_TRUE(station.ReadStdoutUntil("initalized", 10)) << station.err();
  // Three frames the flood rule repeats, one of them twice (held back), one for another
  // station, one with its path used up.
  const std::vector<std::string> frames = {
      Frame("N0ONE-1", {"WIDE2-2"}, ">one"),  Frame("N0TWO-2", {"WIDE1-1"}, ">two"),
      Frame("N0ONE-1", {"WIDE2-2"}, ">one"),  Frame("N0SIX-6", {"OTHER"}, ">six"),
      Frame("N0THR-3", {"WIDE3-3"}, ">three"),
  };
  for (const std::string& frame : frames) ASSERT_TRUE(com1.Write(frame));
  ASSERT_TRUE(com1.Write(Frame("N0USE-4", {"RPT*"}, ">used")));
  ASSERT_TRUE(station.ReadUntil(
      [&] { return CountStartingWith(station.OutLines(), " IN:") == frames.size() + 1; }, 10))
      << station.out();
  // Past an identification, so that the load figures are in the file.
  ASSERT_TRUE(station.ReadStdoutUntil("IDENTIFYING", 10)) << station.out();
  com1.DrainWaiting();
  ASSERT_TRUE(station.Signal(SIGTERM));
  ExitStatus status = station.WaitOrKill(10);
  ASSERT_TRUE(status.exited && status.code == 0) << Describe(status) << station.err();

  const std::vector<std::string> lines = station.OutLines();
  const size_t in = CountStartingWith(lines, " IN:");
  const size_t out = CountStartingWith(lines, "OUTA:");
  const size_t identifications = CountStartingWith(lines, "IDENTIFYING");
  ASSERT_EQ(in, 6u);
  ASSERT_GE(identifications, 1u);
  std::ifstream written(textfile + "/skyrelay.prom");
  const std::string metrics((std::istreambuf_iterator<char>(written)), {});
  SCOPED_TRACE(metrics);

  // The file the station left is valid exposition text by Prometheus's own tool.
  const std::string file = textfile + "/skyrelay.prom";
  std::string check = "promtool check metrics < '" + file + "' > '" + dir.path() +
                      "/promtool.txt' 2>&1";
  EXPECT_EQ(std::system(check.c_str()), 0);
  std::ifstream report(dir.path() + "/promtool.txt");
  std::string said((std::istreambuf_iterator<char>(report)), {});
  EXPECT_EQ(said, "");

  // Prometheus, through node_exporter, sees the counts of the console.
  const struct {
    std::string query;
    size_t expected;
  } queries[] = {
      {"sum(skyrelay_frames_heard_total)", in},
      {"sum(skyrelay_frames_repeated_total{rule=\"flood\"})", 3},
      {"sum(skyrelay_frames_held_back_total)", 1},
      {"sum(skyrelay_frames_not_repeated_total{reason=\"not_ours\"})", 1},
      {"sum(skyrelay_frames_not_repeated_total{reason=\"path_used\"})", 1},
      {"sum(skyrelay_copies_sent_total)", out},
      {"skyrelay_identifications_total", identifications},
      {"count(skyrelay_load_figure)", 2},
      {"count(skyrelay_build_info{version=\"SKYRELAY(11)\"})", 1},
      {"skyrelay_frames_dropped_total{port=\"A\"}", 0},
      {"skyrelay_link_up{port=\"A\"}", 1},
      {"skyrelay_link_losses_total{port=\"A\"}", 0},
      {"count(skyrelay_station_info{call=\"N0SKY-1\"})", 1},
  };
  for (const auto& q : queries) {
    SCOPED_TRACE(q.query);
    std::optional<std::string> value;
    EXPECT_TRUE(Eventually(
        [&] {
          value = QueryValue(prometheus.port, q.query);
          return value == std::to_string(q.expected);
        },
        15, {prometheus.process.get(), nodeExporter.process.get()}))
        << "last value: " << value.value_or("(none)");
  }
  std::optional<std::string> started = QueryValue(prometheus.port, "skyrelay_start_time_seconds");
  ASSERT_TRUE(started);
  const double now = std::chrono::duration<double>(
                         std::chrono::system_clock::now().time_since_epoch()).count();
  EXPECT_LT(std::abs(std::stod(*started) - now), 60);
}

// The value of the sample `series` ("name{labels}") in the metrics file at `path`; nothing
// when the file or the sample is not there.
std::optional<std::string> FileSample(const std::string& path, const std::string& series) {
  std::ifstream file(path);
  for (std::string line; std::getline(file, line);) {
    if (line.rfind(series + " ", 0) == 0) return line.substr(series.size() + 1);
  }
  return std::nullopt;
}

TEST(MetricsE2e, AKissTcpLinkLostAndBackIsInTheFile) {
  ScratchDir dir;
  testing::TcpServer server;
  ASSERT_TRUE(server.listening());
  ASSERT_TRUE(dir.Symlink("COM1", server.target()));
  ASSERT_TRUE(dir.WriteIni("MYCALL N0SKY-1\r\nCOMPORTA 1\r\nPORTA 2\r\nB 86400\r\n"));
  const std::string file = dir.path() + "/skyrelay.prom";
  Process station(dir.path(), {"--metrics", file});
  ASSERT_TRUE(server.Accept(10)) << station.err();
  ASSERT_TRUE(station.ReadStdoutUntil("initalized", 10)) << station.err();

  // The file is rewritten every 15 s: each state is waited for over more than one update.
  auto fileShows = [&](const std::string& up, const std::string& losses) {
    return Eventually(
        [&] {
          return FileSample(file, "skyrelay_link_up{port=\"A\"}") == up &&
                 FileSample(file, "skyrelay_link_losses_total{port=\"A\"}") == losses;
        },
        35, {&station});
  };
  EXPECT_TRUE(fileShows("1", "0")) << station.out();
  EXPECT_EQ(FileSample(file, "skyrelay_station_info{call=\"N0SKY-1\"}"), "1");

  // The server closes the connection and does not take the next one yet.
  server.StopListening();
  server.Drop();
  ASSERT_TRUE(station.ReadStdoutUntil("PORT A: LINK LOST, RECONNECTING", 10)) << station.out();
  EXPECT_TRUE(fileShows("0", "1")) << station.out();

  ASSERT_TRUE(server.Listen());
  ASSERT_TRUE(server.Accept(70)) << station.out();
  ASSERT_TRUE(station.ReadStdoutUntil("PORT A: LINK BACK", 10)) << station.out();
  EXPECT_TRUE(fileShows("1", "1")) << station.out();

  ASSERT_TRUE(station.WriteStdin(std::string("\0D", 2)));
  ExitStatus status = station.WaitOrKill(10);
  EXPECT_TRUE(status.exited && status.code == 0) << Describe(status) << station.err();
}

// The metrics page's recipe (docs/metrics.md) for Debian's node_exporter as it stands: its setfacl line lets the
// station's user (daemon here, in the place of skyrelay) write into a textfile directory of
// root's (0755, as Debian ships /var/lib/prometheus/node-exporter), the station runs under
// the service unit's UMask= (0077), and node_exporter as nobody reads the file, with no
// node_textfile_scrape_error. What the other users must reach (the directories, the
// station's copy of itself, SKYRELAY.INI) is in a fresh directory under /tmp, not in the
// checkout. Only root starts programs as other users.
TEST(MetricsE2e, TheGuidesRecipeLetsNodeExporterReadTheFileUnderTheServiceUmask) {
  if (geteuid() != 0) GTEST_SKIP() << "running the station and node_exporter as others needs root";
  // Each user's ids copied at once: getpwnam's answer is overwritten by the next call.
  struct User {
    std::string name;
    uid_t uid = 0;
    gid_t gid = 0;
  };
  auto user = [](const char* name) -> std::optional<User> {
    const passwd* entry = getpwnam(name);
    if (!entry) return std::nullopt;
    return User{entry->pw_name, entry->pw_uid, entry->pw_gid};
  };
  const std::optional<User> stationUser = user("daemon");
  const std::optional<User> exporterUser = user("nobody");
  if (!stationUser || !exporterUser) GTEST_SKIP() << "no daemon or no nobody user here";
  ASSERT_NE(stationUser->uid, exporterUser->uid);
  auto as = [](const User& u) {
    return std::vector<std::string>{"--reuid=" + std::to_string(u.uid),
                                    "--regid=" + std::to_string(u.gid), "--clear-groups"};
  };

  // The recipe's lines, with Debian's directory and the station's user swapped for this run's.
  const std::string debian = "/var/lib/prometheus/node-exporter";
  std::string setfacl, metrics;
  for (const std::string& line : SplitLines(ReadFile(SourceDir() + "/docs/metrics.md"))) {
    if (line.rfind("sudo setfacl ", 0) == 0) setfacl = line.substr(5, line.find('#') - 5);
    const std::string exec = "ExecStart=/usr/bin/skyrelay --metrics ";
    if (size_t at = line.find(exec); at != std::string::npos) metrics = line.substr(at + exec.size());
  }
  ASSERT_NE(setfacl.find(" u:skyrelay:"), std::string::npos) << setfacl;
  ASSERT_NE(setfacl.find(debian), std::string::npos) << setfacl;
  ASSERT_EQ(metrics.rfind(debian + "/", 0), 0u) << metrics;

  struct Base {
    Base() {
      char name[] = "/tmp/skyrelay-recipe-XXXXXX";
      if (mkdtemp(name)) path = name;
    }
    ~Base() {
      std::error_code ignored;
      if (!path.empty()) fs::remove_all(path, ignored);
    }
    std::string path;
  } base;
  ASSERT_FALSE(base.path.empty());
  const std::string textfile = base.path + "/node-exporter";
  const std::string home = base.path + "/station";
  ASSERT_EQ(chmod(base.path.c_str(), 0755), 0);
  ASSERT_EQ(mkdir(textfile.c_str(), 0755), 0);
  ASSERT_EQ(chmod(textfile.c_str(), 0755), 0);
  ASSERT_EQ(mkdir(home.c_str(), 0755), 0);
  ASSERT_EQ(chmod(home.c_str(), 0755), 0);
  {
    std::ofstream ini(home + "/SKYRELAY.INI", std::ios::binary);
    ini << "MYCALL N0CALL-1\r\n";
  }
  ASSERT_EQ(chmod((home + "/SKYRELAY.INI").c_str(), 0644), 0);
  fs::copy_file(BuiltBinaryPath(), home + "/skyrelay");
  ASSERT_EQ(chmod((home + "/skyrelay").c_str(), 0755), 0);

  auto replaced = [&](std::string text, const std::string& from, const std::string& to) {
    for (size_t at; (at = text.find(from)) != std::string::npos;) text.replace(at, from.size(), to);
    return text;
  };
  setfacl = replaced(replaced(setfacl, " u:skyrelay:", " u:" + stationUser->name + ":"),
                     debian, textfile);
  metrics = replaced(metrics, debian, textfile);
  ASSERT_EQ(std::system(setfacl.c_str()), 0) << setfacl;
  const std::optional<mode_t> serviceUmask = ServiceUmask();
  ASSERT_TRUE(serviceUmask) << "the unit's UMask=";

  std::unique_ptr<Process> station;
  {
    ScopedUmask service(*serviceUmask);
    std::vector<std::string> args = as(*stationUser);
    args.insert(args.end(), {home + "/skyrelay", "--metrics", metrics});
    station = std::make_unique<Process>(home, args, Console::kPipes, "/usr/bin/setpriv");
  }
  ASSERT_TRUE(station->ReadStdoutUntil("initalized", 10)) << station->err();
  ASSERT_TRUE(FileShows(metrics, "skyrelay_build_info", 5)) << station->out();
  struct stat st {};
  ASSERT_EQ(stat(metrics.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, stationUser->uid) << "written by the station's own user";
  EXPECT_EQ(st.st_mode & 07777, 0644u);

  Server nodeExporter(
      base.path,
      [&](int port) {
        std::vector<std::string> args = as(*exporterUser);
        args.insert(args.end(), {"/usr/bin/prometheus-node-exporter",
                                 "--web.listen-address=127.0.0.1:" + std::to_string(port),
                                 "--collector.disable-defaults", "--collector.textfile",
                                 "--collector.textfile.directory=" + textfile});
        return args;
      },
      "/usr/bin/setpriv", "/metrics");
  ASSERT_TRUE(nodeExporter.ready) << (nodeExporter.process ? nodeExporter.process->err() : "");
  const std::string status = ReadFile("/proc/" + std::to_string(nodeExporter.process->pid()) +
                                      "/status");
  EXPECT_NE(status.find("\nUid:\t" + std::to_string(exporterUser->uid) + "\t"),
            std::string::npos)
      << status;
  std::optional<std::string> scraped = HttpGet(nodeExporter.port, "/metrics");
  ASSERT_TRUE(scraped);
  EXPECT_NE(scraped->find("\nnode_textfile_scrape_error 0\n"), std::string::npos) << *scraped;
  EXPECT_NE(scraped->find("\nskyrelay_build_info{"), std::string::npos) << *scraped;
  EXPECT_NE(scraped->find("\nskyrelay_start_time_seconds "), std::string::npos) << *scraped;

  ASSERT_TRUE(station->Signal(SIGTERM));
  ExitStatus stopped = station->WaitOrKill(10);
  EXPECT_TRUE(stopped.exited && stopped.code == 0) << Describe(stopped) << station->err();
}

}  // namespace
}  // namespace skyrelay::e2e
