// End-to-end runs of the serial links: the real build/skyrelay with COM1 and COM2 as
// pseudo-terminals, watched from the TNC's side of each line.
#include <gtest/gtest.h>

#include <cstdio>

#include <string>
#include <vector>

#include "tests/e2e/harness.h"

namespace skyrelay::e2e {
namespace {

const std::string kF10("\0D", 2);
const std::string kSetup("\xC0\x01\x32\xC0\r\xC0\x02\x3F\xC0\r\xC0\x03\x0A\xC0\r", 15);
// UiHeader of MYCALL N0CALL-1 with an empty beacon path: FEND, command 0, APRS, N0CALL-1,
// one blank field with the end-of-address bit, 03 F0.
const std::string kHeader(
    "\xC0\x00\x82\xA0\xA4\xA6\x40\x40\x60\x9C\x60\x86\x82\x98\x98\x62"
    "\x40\x40\x40\x40\x40\x40\x61\x03\xF0",
    25);
const std::string kStartupText = "SKYRELAY Beta Startup.  SKYRELAY software by ";

bool HasLine(const std::vector<std::string>& lines, const std::string& line) {
  for (const auto& l : lines) {
    if (l == line) return true;
  }
  return false;
}

// Stops the station with F10 and expects a normal exit.
void StopWithF10(Process& station) {
  ASSERT_TRUE(station.WriteStdin(kF10));
  ExitStatus status = station.WaitOrKill(10);
  EXPECT_TRUE(status.exited && status.code == 0) << Describe(status) << "\n" << station.err();
}

TEST(LinkE2e, KissPortGetsTheSetupThenOneStartupFramePerEnabledSubPort) {
  ScratchDir dir;
  Pty com1;
  ASSERT_TRUE(com1.ok());
  ASSERT_TRUE(dir.Symlink("COM1", com1.slaveName()));
  ASSERT_TRUE(dir.WriteIni("MYCALL N0CALL-1\r\nCOMPORTA 1\r\nBAUDA 9600\r\nPORTA 2020\r\n"));
  Process station(dir.path());
  ASSERT_TRUE(station.started());

  // The set-up, then the startup frame on sub-port 0 and on sub-port 2, each a CR line.
  auto complete = [&] {
    const std::string& r = com1.received();
    if (r.size() < kSetup.size()) return false;
    size_t first = r.find("\r\xC0\r", kSetup.size());
    return first != std::string::npos && r.find("\r\xC0\r", first + 3) != std::string::npos;
  };
  ASSERT_TRUE(com1.ReadUntil(complete, 10)) << station.err();
  const std::string& r = com1.received();
  EXPECT_EQ(r.substr(0, kSetup.size()), kSetup);
  const std::string frames = r.substr(kSetup.size());
  size_t split = frames.find("\r\xC0\r") + 3;
  const std::string copy0 = frames.substr(0, split);
  const std::string copy2 = frames.substr(split);
  ASSERT_EQ(copy0.size(), copy2.size());
  EXPECT_EQ(copy0.substr(0, kHeader.size() + kStartupText.size()), kHeader + kStartupText);
  std::string expected2 = copy0;
  expected2[1] = '\x20';
  EXPECT_EQ(copy2, expected2);

  ASSERT_TRUE(station.ReadStdoutUntil("OUTA:N0CALL-1>APRS,/2:" + kStartupText, 10));
  StopWithF10(station);
  auto lines = station.OutLines();
  EXPECT_TRUE(HasLine(lines, "COMPORT 1 OPENED FOR KISS MODE"));
  // Nothing else reached the line: exactly the set-up and the two copies.
  EXPECT_EQ(com1.received().size(), kSetup.size() + 2 * copy0.size());
}

TEST(LinkE2e, TncPortEchoesAndItsLinesGoOutAsFramesAndText) {
  ScratchDir dir;
  Pty terminal, tnc;
  ASSERT_TRUE(terminal.ok() && tnc.ok());
  ASSERT_TRUE(dir.Symlink("COM1", terminal.slaveName()));
  ASSERT_TRUE(dir.Symlink("COM2", tnc.slaveName()));
  ASSERT_TRUE(
      dir.WriteIni("MYCALL N0CALL-1\r\nCOMPORTA 1\r\nPORTA TNC\r\nCOMPORTB 2\r\nPORTB 2\r\n"));
  Process station(dir.path());
  ASSERT_TRUE(station.started());

  // Start-up: the terminal sees the startup frame as text, the TNC its set-up and the frame.
  ASSERT_TRUE(terminal.ReadUntil("N0CALL-1>APRS,/0:" + kStartupText, 10)) << station.err();
  ASSERT_TRUE(terminal.ReadUntil("\n\r", 10));
  ASSERT_TRUE(tnc.ReadUntil("\r\xC0\r", 10));
  EXPECT_EQ(tnc.received().substr(0, kSetup.size()), kSetup);
  terminal.ClearReceived();
  tnc.ClearReceived();

  // A typed line: echo, CR LF CR, then the line's own frame as text.
  ASSERT_TRUE(terminal.Write("HELLO"));
  ASSERT_TRUE(terminal.ReadUntil("HELLO", 10));
  EXPECT_EQ(terminal.received(), "HELLO");
  ASSERT_TRUE(terminal.Write("\r"));
  const std::string text = "N0CALL-1>APRS,/0:HELLO";
  ASSERT_TRUE(terminal.ReadUntil(text + "\n\r", 10)) << terminal.received();
  EXPECT_EQ(terminal.received(), "HELLO\r\n\r" + text + "\n\r");
  ASSERT_TRUE(tnc.ReadUntil("\xC0\r", 10));
  EXPECT_EQ(tnc.received(), kHeader + "HELLO\r\xC0\r");
  ASSERT_TRUE(station.ReadStdoutUntil("SERA:" + text, 10));
  EXPECT_TRUE(HasLine(station.OutLines(), "OUTB:" + text));

  StopWithF10(station);
  auto lines = station.OutLines();
  EXPECT_TRUE(HasLine(lines, "COMPORT 1 OPENED FOR TNC MODE"));
  EXPECT_TRUE(HasLine(lines, "COMPORT 2 OPENED FOR KISS MODE"));
}

// Every byte value crosses the real serial lines unchanged in both directions: no CR/LF
// translation, no flow-control or signal characters taken out, nothing stripped to 7 bits.
TEST(LinkE2e, EveryByteValueIsEchoedAndSentUnchanged) {
  ScratchDir dir;
  Pty terminal, tnc;
  ASSERT_TRUE(terminal.ok() && tnc.ok());
  ASSERT_TRUE(dir.Symlink("COM1", terminal.slaveName()));
  ASSERT_TRUE(dir.Symlink("COM2", tnc.slaveName()));
  ASSERT_TRUE(
      dir.WriteIni("MYCALL N0CALL-1\r\nCOMPORTA 1\r\nPORTA TNC\r\nCOMPORTB 2\r\nPORTB 2\r\n"));
  Process station(dir.path());
  ASSERT_TRUE(station.started());
  ASSERT_TRUE(station.ReadStdoutUntil("initalized", 10)) << station.err();
  ASSERT_TRUE(terminal.ReadUntil("\n\r", 10));
  ASSERT_TRUE(tnc.ReadUntil("\r\xC0\r", 10));
  terminal.ClearReceived();
  tnc.ClearReceived();

  std::string line;
  for (int b = 0; b < 256; ++b) {
    if (b != 0x0D) line.push_back(static_cast<char>(b));
  }
  // The terminal gets its bytes back, CR LF CR, then the line's frame as text, in which every
  // byte 00-1B and 80-9F is written out as <0xnn>; the TNC gets the frame with the line and
  // its CR as information, byte for byte.
  ASSERT_TRUE(terminal.Write(line + "\r"));
  std::string safe;
  for (unsigned char b : line) {
    char form[8];
    std::snprintf(form, sizeof form, "<0x%02x>", b);
    const bool control = b < 0x1C || (b >= 0x80 && b < 0xA0);
    safe += control ? std::string(form) : std::string(1, static_cast<char>(b));
  }
  const std::string text = "N0CALL-1>APRS,/0:" + safe + "\n\r";
  ASSERT_TRUE(terminal.ReadUntil(text, 10)) << terminal.received().size();
  EXPECT_EQ(terminal.received(), line + "\r\n\r" + text);
  ASSERT_TRUE(tnc.ReadUntil([&] { return tnc.received().size() >= kHeader.size() + 258; }, 10));
  EXPECT_EQ(tnc.received(), kHeader + line + "\r\xC0\r");
  StopWithF10(station);
}

TEST(LinkE2e, OpenFailuresAreTheFirstStderrLineWithStatus1) {
  struct Case {
    const char* name;
    const char* ini;
    const char* com1;  // "pty", "missing" or "file"
    const char* message;
  };
  const Case cases[] = {
      {"COM1 names a missing device", "COMPORTA 1\r\n", "missing", "Device unavailable"},
      {"COM1 is a regular file", "COMPORTA 1\r\n", "file", "Device unavailable"},
      {"rate not in the list", "COMPORTA 1\r\nBAUDA 12345\r\n", "pty", "Bad file name"},
      {"both links on COM1", "COMPORTA 1\r\nCOMPORTB 1\r\n", "pty", "File already open"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    Pty com1;
    ASSERT_TRUE(com1.ok());
    const std::string kind = c.com1;
    if (kind == "pty") {
      ASSERT_TRUE(dir.Symlink("COM1", com1.slaveName()));
    } else if (kind == "missing") {
      ASSERT_TRUE(dir.Symlink("COM1", dir.path() + "/no-such-device"));
    } else {
      ASSERT_TRUE(dir.WriteFile("ttyFAKE", "not a serial port\n"));
      ASSERT_TRUE(dir.Symlink("COM1", dir.path() + "/ttyFAKE"));
    }
    ASSERT_TRUE(dir.WriteIni(c.ini));
    Process station(dir.path());
    ASSERT_TRUE(station.started());
    ExitStatus status = station.WaitOrKill(10);
    EXPECT_TRUE(status.exited && status.code == 1) << Describe(status);
    auto err = station.ErrLines();
    ASSERT_FALSE(err.empty());
    EXPECT_EQ(err[0], c.message);
    // No banner: the run ended at the port.
    EXPECT_EQ(station.out().find("initalized"), std::string::npos);
  }
}

}  // namespace
}  // namespace skyrelay::e2e
