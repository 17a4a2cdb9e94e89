// The two Dire Wolf recipes against Dire Wolf itself. Dire Wolf runs without a sound card
// (ADEVICE stdin null) and hears a frame from audio made by gen_packets. Its KISS reaches
// COM1 either through its own pseudo-terminal (direwolf -p, COM1 linked to /tmp/kisstnc) or
// straight from its KISS TCP port on 127.0.0.1 (COM1 linked to tcp:127.0.0.1:PORT). The
// station repeats the frame, and Dire Wolf's own log shows the repeat it transmitted and the
// KISS parameters the station gave it. A second Dire Wolf, a digipeater of its own, then
// hears the audio of the station's repeat and takes the next hop.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "tests/e2e/direwolf.h"
#include "tests/e2e/harness.h"

namespace skyrelay::e2e {
namespace {

constexpr const char* kKissTnc = "/tmp/kisstnc";  // the name direwolf -p gives its pty

// Where the symbolic link `path` points; empty when it is none.
std::string LinkTarget(const char* path) {
  char buffer[4096];
  ssize_t n = readlink(path, buffer, sizeof buffer);
  return n > 0 && static_cast<size_t>(n) < sizeof buffer ? std::string(buffer, static_cast<size_t>(n))
                                                         : std::string();
}

// The station's TNC: Dire Wolf with its KISS TCP port on `port`, its transmit audio thrown
// away unless `airFile` names a file in `dir` to keep it in (raw 16-bit samples, as ALSA's
// file plugin writes them; the log then shows "PTT 0 = 0" when a transmission has ended). `pty`:
// its KISS pty too (direwolf -p).
std::unique_ptr<Process> StartDirewolf(const ScratchDir& dir, int port, bool pty,
                                       const std::string& airFile = "") {
  std::vector<std::string> options;
  if (pty) options.push_back("-p");
  if (!airFile.empty()) options.insert(options.end(), {"-d", "o"});
  return RunDirewolf(dir, "direwolf",
                     "ADEVICE stdin " + (airFile.empty() ? "null" : "file:" + airFile) +
                         "\nMYCALL N0CALL-5\nKISSPORT " + std::to_string(port) + "\n",
                     options, "on port " + std::to_string(port));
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
  EXPECT_TRUE(SilenceUntil(direwolf, sent)) << direwolf.out();
}

constexpr const char* kIni =
    "MYCALL N0CALL-10\r\nUIFLOOD WIDE\r\nCOMPORTA 1\r\nBAUDA 9600\r\n"
    "PORTA 2000000000000000\r\nHOLD 30\r\n";

// COM1 linked to Dire Wolf's KISS pty (direwolf -p makes /tmp/kisstnc).
TEST(DirewolfE2e, PtyRecipeRepeatsAFrameDireWolfHeard) {
  if (!HasDirewolfTools()) GTEST_SKIP() << "direwolf, gen_packets or stdbuf is not installed";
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
  if (!HasDirewolfTools()) GTEST_SKIP() << "direwolf, gen_packets or stdbuf is not installed";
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

// The fill-in hop and the next one on the air. The station hears WIDE1-1,WIDE2-1 through
// its Dire Wolf and repeats it with WIDE1 used up and marked so; that Dire Wolf's transmit
// audio is kept, and a second Dire Wolf, N0CALL-7, a digipeater with the sample rule of
// Dire Wolf's own configuration, hears it and takes WIDE2-1, the hop the sender asked for
// next. An unmarked WIDE1 would stand first in the path: no WIDEn-N for that rule, and the
// frame would go no further.
TEST(DirewolfE2e, NextDigipeaterTakesTheHopAfterTheFillIn) {
  if (!HasDirewolfTools()) GTEST_SKIP() << "direwolf, gen_packets or stdbuf is not installed";
  ScratchDir dir;
  const int port = FreeLoopbackPort();
  ASSERT_GT(port, 0);
  // In Dire Wolf's directory: it takes no audio device name longer than 29 characters.
  const std::string airFile = "air.raw";
  const std::string audio =
      Audio(dir, "fill-in", "KD0ABC-7>APRS,WIDE1-1,WIDE2-1:>two hops, the second by Dire Wolf");
  ASSERT_GT(audio.size(), 10000u);
  std::unique_ptr<Process> tnc = StartDirewolf(dir, port, false, airFile);
  ASSERT_TRUE(tnc);
  ASSERT_TRUE(dir.Symlink("COM1", "tcp:127.0.0.1:" + std::to_string(port)));

  ASSERT_TRUE(dir.WriteIni(kIni));
  Process station(dir.path());
  ASSERT_TRUE(station.started());
  ASSERT_TRUE(station.ReadStdoutUntil("initalized", 10)) << station.err();
  ASSERT_TRUE(tnc->ReadStdoutUntil("Attached to KISS TCP client", 10)) << tnc->out();
  ExpectSetUp(*tnc);
  const std::string repeat = "KD0ABC-7>APRS,N0CALL-10,WIDE1*,WIDE2-1";
  ExpectRepeated(*tnc, station, audio, "KD0ABC-7>APRS,WIDE1-1,WIDE2-1/0:>two hops",
                 repeat + "/0:>two hops, the second by Dire Wolf",
                 repeat + ":>two hops, the second by Dire Wolf");
  // The transmission is whole in the file once Dire Wolf lets go of the transmitter.
  const size_t sent = tnc->out().find(repeat + ":>two hops");
  ASSERT_NE(sent, std::string::npos) << tnc->out();
  ASSERT_TRUE(SilenceUntil(*tnc, "PTT 0 = 0", sent)) << tnc->out();
  ASSERT_TRUE(station.WriteStdin(std::string("\0D", 2)));
  ExitStatus status = station.WaitOrKill(10);
  EXPECT_TRUE(status.exited && status.code == 0) << Describe(status) << station.err();
  tnc->Signal(SIGINT);
  tnc->WaitOrKill(5);
  const std::string air = ReadFile(dir.path() + "/" + airFile);
  ASSERT_GT(air.size(), 10000u) << tnc->out();

  std::unique_ptr<Process> next = RunDirewolf(
      dir, "next",
      "ADEVICE stdin null\nMYCALL N0CALL-7\nKISSPORT 0\n"
      "DIGIPEAT 0 0 ^WIDE[3-7]-[1-7]$|^TEST$ ^WIDE[12]-[12]$ TRACE\n",
      {}, "Disabled KISS network client port");
  ASSERT_TRUE(next);
  ASSERT_TRUE(next->WriteStdin(air, 20));
  // Heard with N0CALL-10 and WIDE1 both used, and repeated through WIDE2-1: N0CALL-7 in its
  // place, marked used.
  EXPECT_TRUE(SilenceUntil(*next, repeat + ":>two hops, the second by Dire Wolf")) << next->out();
  EXPECT_TRUE(SilenceUntil(
      *next, "KD0ABC-7>APRS,N0CALL-10,WIDE1,N0CALL-7*:>two hops, the second by Dire Wolf"))
      << next->out();
  next->Signal(SIGINT);
  next->WaitOrKill(5);
}

}  // namespace
}  // namespace skyrelay::e2e
