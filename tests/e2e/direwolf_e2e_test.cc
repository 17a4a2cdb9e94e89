// The two Dire Wolf recipes against Dire Wolf itself. Dire Wolf runs without a sound card
// (ADEVICE stdin null) and hears a frame from audio made by gen_packets. Its KISS reaches
// COM1 either through its own pseudo-terminal (direwolf -p, COM1 linked to /tmp/kisstnc) or
// straight from its KISS TCP port on 127.0.0.1 (COM1 linked to tcp:127.0.0.1:PORT). The
// station repeats the frame, and Dire Wolf's own log shows the repeat it transmitted and the
// KISS parameters the station gave it.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "tests/e2e/harness.h"

namespace skyrelay::e2e {
namespace {

constexpr const char* kDirewolf = "/usr/bin/direwolf";
constexpr const char* kGenPackets = "/usr/bin/gen_packets";
constexpr const char* kStdbuf = "/usr/bin/stdbuf";

constexpr const char* kKissTnc = "/tmp/kisstnc";  // the name direwolf -p gives its pty

// Where the symbolic link `path` points; empty when it is none.
std::string LinkTarget(const char* path) {
  char buffer[4096];
  ssize_t n = readlink(path, buffer, sizeof buffer);
  return n > 0 && static_cast<size_t>(n) < sizeof buffer ? std::string(buffer, static_cast<size_t>(n))
                                                         : std::string();
}

// A TCP port on 127.0.0.1 that was free a moment ago, below the kernel's ephemeral range
// (Dire Wolf takes no KISS port above 49151).
int FreeLoopbackPort() {
  for (int i = 0; i < 200; ++i) {
    int port = 20000 + (getpid() * 7 + i * 131) % 20000;
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    bool free = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    if (free) return port;
  }
  return -1;
}

// Audio of `text` (one TNC2 monitor line) as gen_packets makes it, 44.1 kHz.
std::string Audio(const ScratchDir& dir, const std::string& name, const std::string& text) {
  if (!dir.WriteFile(name + ".txt", text + "\n")) return {};
  Process gen(dir.path(), {"-r", "44100", "-o", dir.path() + "/" + name + ".wav",
                           dir.path() + "/" + name + ".txt"},
              Console::kPipes, kGenPackets);
  ExitStatus status = gen.WaitOrKill(20);
  if (!status.exited || status.code != 0) return {};
  return ReadFile(dir.path() + "/" + name + ".wav");
}

// Dire Wolf without a sound card, its KISS TCP port on `port`, line-buffered so its log
// arrives as it happens; audio comes on its stdin. `pty`: its KISS pty too (direwolf -p).
std::unique_ptr<Process> StartDirewolf(const ScratchDir& dir, int port, bool pty) {
  if (!dir.WriteFile("direwolf.conf",
                     "ADEVICE stdin null\nARATE 44100\nCHANNEL 0\nMYCALL N0CALL-5\n"
                     "MODEM 1200\nAGWPORT 0\nKISSPORT " + std::to_string(port) + "\n")) {
    return nullptr;
  }
  std::vector<std::string> args = {"-oL", kDirewolf, "-t", "0", "-c",
                                   dir.path() + "/direwolf.conf"};
  if (pty) args.push_back("-p");
  args.push_back("-");
  auto direwolf = std::make_unique<Process>(dir.path(), args, Console::kPipes, kStdbuf);
  if (!direwolf->started()) return nullptr;
  if (!direwolf->ReadStdoutUntil("on port " + std::to_string(port), 20)) return nullptr;
  return direwolf;
}

// The station's KISS set-up overrides Dire Wolf's own channel 0 settings, each time it
// connects: looked for in Dire Wolf's log from `from` on.
void ExpectSetUp(Process& direwolf, size_t from = 0) {
  for (const char* line : {"KISS protocol set TXDELAY = 50", "KISS protocol set Persistence = 63",
                           "KISS protocol set SlotTime = 10"}) {
    EXPECT_TRUE(direwolf.ReadStdoutUntil(line, 10, from)) << line << "\n" << direwolf.out();
  }
}

// Dire Wolf hears `audio` (the frame `heard`), hands it to the station, and transmits the
// repeat `sent` once it finds the channel clear, which it learns from its audio input:
// silence keeps coming, 0.1 s at a time.
void ExpectRepeated(Process& direwolf, Process& station, const std::string& audio,
                    const std::string& heard, const std::string& out, const std::string& sent) {
  ASSERT_TRUE(direwolf.WriteStdin(audio, 20));
  ASSERT_TRUE(station.ReadStdoutUntil(" IN:" + heard, 20)) << station.out() << "\n"
                                                             << direwolf.out();
  EXPECT_TRUE(station.ReadStdoutUntil("OUTA:" + out, 10)) << station.out();
  const std::string silence(8820, '\0');
  bool transmitted = false;
  for (int i = 0; i < 200 && !transmitted; ++i) {
    ASSERT_TRUE(direwolf.WriteStdin(silence, 5));
    transmitted = direwolf.ReadStdoutUntil(sent, 0.1);
  }
  EXPECT_TRUE(transmitted) << direwolf.out();
}

bool HasTools() {
  for (const char* tool : {kDirewolf, kGenPackets, kStdbuf}) {
    if (access(tool, X_OK) != 0) return false;
  }
  return true;
}

constexpr const char* kIni =
    "MYCALL N0CALL-10\r\nUIFLOOD WIDE\r\nCOMPORTA 1\r\nBAUDA 9600\r\n"
    "PORTA 2000000000000000\r\nHOLD 30\r\n";

// COM1 linked to Dire Wolf's KISS pty (direwolf -p makes /tmp/kisstnc).
TEST(DirewolfE2e, PtyRecipeRepeatsAFrameDireWolfHeard) {
  if (!HasTools()) GTEST_SKIP() << "direwolf, gen_packets or stdbuf is not installed";
  ScratchDir dir;
  const int port = FreeLoopbackPort();
  ASSERT_GT(port, 0);
  const std::string audio = Audio(dir, "heard", "KD0ABC-7>APRS,WIDE2-2:>heard by Dire Wolf");
  ASSERT_GT(audio.size(), 10000u);
  std::unique_ptr<Process> direwolf = StartDirewolf(dir, port, true);
  ASSERT_TRUE(direwolf);
  ASSERT_TRUE(direwolf->ReadStdoutUntil("/tmp/kisstnc", 10)) << direwolf->out();
  const std::string ourPty = LinkTarget(kKissTnc);  // where /tmp/kisstnc points for this run
  ASSERT_FALSE(ourPty.empty()) << direwolf->out();
  ASSERT_TRUE(dir.Symlink("COM1", kKissTnc));

  ASSERT_TRUE(dir.WriteIni(kIni));
  Process station(dir.path());
  ASSERT_TRUE(station.started());
  ASSERT_TRUE(station.ReadStdoutUntil("initalized", 10)) << station.err();
  ExpectSetUp(*direwolf);
  ExpectRepeated(*direwolf, station, audio, "KD0ABC-7>APRS,WIDE2-2/0:>heard by Dire Wolf",
                 "KD0ABC-7>APRS,N0CALL-10*,WIDE2-1/0:>heard by",
                 "KD0ABC-7>APRS,N0CALL-10*,WIDE2-1:>heard by Dire Wolf");

  ASSERT_TRUE(station.WriteStdin(std::string("\0D", 2)));
  ExitStatus status = station.WaitOrKill(10);
  EXPECT_TRUE(status.exited && status.code == 0) << Describe(status) << station.err();
  direwolf->Signal(SIGINT);
  direwolf->WaitOrKill(5);
  // Dire Wolf leaves its link behind; it is ours to remove while it still names our pty.
  if (LinkTarget(kKissTnc) == ourPty) unlink(kKissTnc);
}

// COM1 linked to "tcp:127.0.0.1:PORT", Dire Wolf's KISS TCP port, with no bridge between.
// Only KISS goes on the socket, so Dire Wolf finds nothing unexpected in what the station
// sends. Then Dire Wolf stops and starts again: the station says the loss and the return,
// sets the new Dire Wolf up, and repeats the next frame without a restart or a second
// startup frame.
TEST(DirewolfE2e, KissOverTcpRepeatsAndComesBackAfterDireWolfRestarts) {
  if (!HasTools()) GTEST_SKIP() << "direwolf, gen_packets or stdbuf is not installed";
  ScratchDir dir;
  const int port = FreeLoopbackPort();
  ASSERT_GT(port, 0);
  const std::string first = Audio(dir, "first", "KD0ABC-7>APRS,WIDE2-2:>heard by Dire Wolf");
  const std::string second = Audio(dir, "second", "KD0ABC-7>APRS,WIDE2-2:>after the restart");
  ASSERT_GT(first.size(), 10000u);
  ASSERT_GT(second.size(), 10000u);
  std::unique_ptr<Process> direwolf = StartDirewolf(dir, port, false);
  ASSERT_TRUE(direwolf);
  const std::string target = "tcp:127.0.0.1:" + std::to_string(port);
  ASSERT_TRUE(dir.Symlink("COM1", target));

  ASSERT_TRUE(dir.WriteIni(kIni));
  Process station(dir.path());
  ASSERT_TRUE(station.started());
  ASSERT_TRUE(station.ReadStdoutUntil("initalized", 10)) << station.err();
  ASSERT_TRUE(direwolf->ReadStdoutUntil("Attached to KISS TCP client", 10)) << direwolf->out();
  ExpectSetUp(*direwolf);
  ExpectRepeated(*direwolf, station, first, "KD0ABC-7>APRS,WIDE2-2/0:>heard by Dire Wolf",
                 "KD0ABC-7>APRS,N0CALL-10*,WIDE2-1/0:>heard by",
                 "KD0ABC-7>APRS,N0CALL-10*,WIDE2-1:>heard by Dire Wolf");
  EXPECT_EQ(direwolf->out().find("unexpected"), std::string::npos) << direwolf->out();

  // Dire Wolf goes away and comes back on the same port.
  size_t seen = station.out().size();
  direwolf->Signal(SIGINT);
  direwolf->WaitOrKill(5);
  EXPECT_EQ(direwolf->out().find("unexpected"), std::string::npos) << direwolf->out();
  EXPECT_TRUE(station.ReadStdoutUntil("PORT A: LINK LOST, RECONNECTING: COM1 (" + target +
                                          "): closed by the server",
                                      10, seen))
      << station.out().substr(seen);
  direwolf = StartDirewolf(dir, port, false);
  ASSERT_TRUE(direwolf);
  EXPECT_TRUE(station.ReadStdoutUntil("PORT A: LINK BACK: COM1 (" + target + ")", 20, seen))
      << station.out().substr(seen);
  ASSERT_TRUE(direwolf->ReadStdoutUntil("Attached to KISS TCP client", 10)) << direwolf->out();
  ExpectSetUp(*direwolf);
  ExpectRepeated(*direwolf, station, second, "KD0ABC-7>APRS,WIDE2-2/0:>after the restart",
                 "KD0ABC-7>APRS,N0CALL-10*,WIDE2-1/0:>after the restart",
                 "KD0ABC-7>APRS,N0CALL-10*,WIDE2-1:>after the restart");
  EXPECT_EQ(direwolf->out().find("unexpected"), std::string::npos) << direwolf->out();

  ASSERT_TRUE(station.WriteStdin(std::string("\0D", 2)));
  ExitStatus status = station.WaitOrKill(10);
  EXPECT_TRUE(status.exited && status.code == 0) << Describe(status) << station.err();
  int startups = 0, lost = 0, back = 0;
  for (const std::string& line : station.OutLines()) {
    startups += line.find("OUTA:") == 0 && line.find("SKYRELAY Beta Startup") != std::string::npos;
    lost += line.find("LINK LOST") != std::string::npos;
    back += line.find("LINK BACK") != std::string::npos;
  }
  EXPECT_EQ(startups, 1) << station.out();
  EXPECT_EQ(lost, 1) << station.out();
  EXPECT_EQ(back, 1) << station.out();
  direwolf->Signal(SIGINT);
  direwolf->WaitOrKill(5);
}

}  // namespace
}  // namespace skyrelay::e2e
