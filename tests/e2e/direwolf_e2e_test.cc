// The two Dire Wolf recipes against Dire Wolf itself. Dire Wolf runs without a sound card
// (ADEVICE stdin null) and hears a frame from audio made by gen_packets. Its KISS reaches
// COM1 either through its own pseudo-terminal (direwolf -p, COM1 linked to /tmp/kisstnc) or
// through its KISS TCP port on 127.0.0.1, bridged by socat to a pty linked as COM1. The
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
constexpr const char* kSocat = "/usr/bin/socat";
constexpr const char* kStdbuf = "/usr/bin/stdbuf";

constexpr const char* kKissTnc = "/tmp/kisstnc";  // the name direwolf -p gives its pty

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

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

enum class Recipe { kPty, kTcp };

void RepeatsAFrameDireWolfHeard(Recipe recipe) {
  for (const char* tool : {kDirewolf, kGenPackets, kSocat, kStdbuf}) {
    if (access(tool, X_OK) != 0) GTEST_SKIP() << tool << " is not installed";
  }
  ScratchDir dir;
  const int port = FreeLoopbackPort();
  ASSERT_GT(port, 0);
  ASSERT_TRUE(dir.WriteFile("direwolf.conf",
                            "ADEVICE stdin null\nARATE 44100\nCHANNEL 0\nMYCALL N0CALL-5\n"
                            "MODEM 1200\nAGWPORT 0\nKISSPORT " + std::to_string(port) + "\n"));
  ASSERT_TRUE(dir.WriteFile("heard.txt", "KD0ABC-7>APRS,WIDE2-2:>heard by Dire Wolf\n"));
  {
    Process gen(dir.path(), {"-r", "44100", "-o", dir.path() + "/heard.wav",
                             dir.path() + "/heard.txt"},
                Console::kPipes, kGenPackets);
    ExitStatus status = gen.WaitOrKill(20);
    ASSERT_TRUE(status.exited && status.code == 0) << Describe(status) << gen.err();
  }
  const std::string audio = ReadFile(dir.path() + "/heard.wav");
  ASSERT_GT(audio.size(), 10000u);

  // Dire Wolf, line-buffered so its log arrives as it happens; audio comes on its stdin.
  std::vector<std::string> args = {"-oL", kDirewolf, "-t", "0", "-c",
                                   dir.path() + "/direwolf.conf"};
  if (recipe == Recipe::kPty) args.push_back("-p");
  args.push_back("-");
  Process direwolf(dir.path(), args, Console::kPipes, kStdbuf);
  ASSERT_TRUE(direwolf.started());
  ASSERT_TRUE(direwolf.ReadStdoutUntil("on port " + std::to_string(port), 20))
      << direwolf.out() << direwolf.err();

  std::unique_ptr<Process> bridge;
  std::string ourPty;  // where Dire Wolf's /tmp/kisstnc pointed for this run
  if (recipe == Recipe::kPty) {
    ASSERT_TRUE(direwolf.ReadStdoutUntil("/tmp/kisstnc", 10)) << direwolf.out();
    ourPty = LinkTarget(kKissTnc);
    ASSERT_FALSE(ourPty.empty()) << direwolf.out();
    ASSERT_TRUE(dir.Symlink("COM1", kKissTnc));
  } else {
    // The bridge of the recipe: a pty linked as COM1, the other end Dire Wolf's KISS port.
    const std::string com1 = dir.path() + "/COM1";
    bridge = std::make_unique<Process>(
        dir.path(),
        std::vector<std::string>{"pty,raw,echo=0,link=" + com1,
                                 "tcp:127.0.0.1:" + std::to_string(port)},
        Console::kPipes, kSocat);
    ASSERT_TRUE(bridge->started());
    for (int i = 0; i < 250 && !Exists(com1); ++i) usleep(20'000);
    ASSERT_TRUE(Exists(com1)) << bridge->err();
    ASSERT_TRUE(direwolf.ReadStdoutUntil("Attached to KISS TCP client", 10)) << direwolf.out();
  }

  ASSERT_TRUE(dir.WriteIni("MYCALL N0CALL-10\r\nUIFLOOD WIDE\r\nCOMPORTA 1\r\nBAUDA 9600\r\n"
                           "PORTA 2000000000000000\r\nHOLD 30\r\n"));
  Process station(dir.path());
  ASSERT_TRUE(station.started());
  ASSERT_TRUE(station.ReadStdoutUntil("initalized", 10)) << station.err();

  // The station's KISS set-up overrides Dire Wolf's own channel 0 settings.
  for (const char* line : {"KISS protocol set TXDELAY = 50", "KISS protocol set Persistence = 63",
                           "KISS protocol set SlotTime = 10"}) {
    EXPECT_TRUE(direwolf.ReadStdoutUntil(line, 10)) << line << "\n" << direwolf.out();
  }

  // Dire Wolf hears the frame, hands it to the station, and transmits the repeat.
  ASSERT_TRUE(direwolf.WriteStdin(audio, 20));
  ASSERT_TRUE(station.ReadStdoutUntil(" IN:KD0ABC-7>APRS,WIDE2-2/0:>heard by Dire Wolf", 20))
      << station.out() << "\n" << direwolf.out();
  EXPECT_TRUE(station.ReadStdoutUntil("OUTA:KD0ABC-7>APRS,N0CALL-10*,WIDE2-1/0:>heard by", 10))
      << station.out();
  // Dire Wolf's log of what it sent: "[0L] KD0ABC-7>APRS,N0CALL-10*,WIDE2-1:>heard ...".
  // It transmits once it finds the channel clear, which it learns from its audio input:
  // silence keeps coming, 0.1 s at a time.
  const std::string sent = "KD0ABC-7>APRS,N0CALL-10*,WIDE2-1:>heard by Dire Wolf";
  const std::string silence(8820, '\0');
  bool transmitted = false;
  for (int i = 0; i < 200 && !transmitted; ++i) {
    ASSERT_TRUE(direwolf.WriteStdin(silence, 5));
    transmitted = direwolf.ReadStdoutUntil(sent, 0.1);
  }
  EXPECT_TRUE(transmitted) << direwolf.out();

  ASSERT_TRUE(station.WriteStdin(std::string("\0D", 2)));
  ExitStatus status = station.WaitOrKill(10);
  EXPECT_TRUE(status.exited && status.code == 0) << Describe(status) << station.err();
  direwolf.Signal(SIGINT);
  direwolf.WaitOrKill(5);
  // Dire Wolf leaves its link behind; it is ours to remove while it still names our pty.
  if (!ourPty.empty() && LinkTarget(kKissTnc) == ourPty) unlink(kKissTnc);
}

TEST(DirewolfE2e, PtyRecipeRepeatsAFrameDireWolfHeard) { RepeatsAFrameDireWolfHeard(Recipe::kPty); }

TEST(DirewolfE2e, KissOverTcpThroughSocatRepeatsAFrameDireWolfHeard) {
  RepeatsAFrameDireWolfHeard(Recipe::kTcp);
}

}  // namespace
}  // namespace skyrelay::e2e
