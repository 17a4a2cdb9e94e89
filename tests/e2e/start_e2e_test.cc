// End-to-end runs of the real binary's start: a SKYRELAY.INI that is no regular file, closed
// standard fds, failure lines that carry the operator's own bytes, and a long file whose every
// echoed line reaches the log.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <memory>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "tests/e2e/harness.h"

namespace skyrelay::e2e {
namespace {

std::string Dump(const Process& p) { return "stdout:\n" + p.out() + "\nstderr:\n" + p.err(); }

// A FIFO whose writer never writes used to hold the start for ever (deaf to stop signals);
// /dev/zero never ends. Both are refused at once, before anything is read.
TEST(StartE2e, SkyrelayIniThatIsNoRegularFileFailsAtOnce) {
  struct Case {
    const char* name;
    bool fifo;  // else a symlink to `target`
    std::string target;
    std::string detail;
  };
  const Case cases[] = {
      {"FIFO without a writer", true, "", "SKYRELAY.INI is a FIFO, not a regular file"},
      {"endless device", false, "/dev/zero",
       "SKYRELAY.INI is a character device, not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    std::string path = dir.path() + "/SKYRELAY.INI";
    ASSERT_TRUE(c.fifo ? mkfifo(path.c_str(), 0644) == 0 : dir.Symlink("SKYRELAY.INI", c.target));
    Process p(dir.path());
    ASSERT_TRUE(p.started());
    ExitStatus status = p.WaitOrKill(10);
    EXPECT_TRUE(status.exited && status.code == 1) << Describe(status) << Dump(p);
    EXPECT_EQ(p.ErrLines(), (std::vector<std::string>{"Bad file name", c.detail})) << Dump(p);
    EXPECT_EQ(p.out(), "");
  }
}

// With stdin closed the signalfd used to become fd 0 and the keyboard read the stop signals
// as keys. Closed fds 0-2 get /dev/null, so SIGTERM stops the station, in every trial.
TEST(StartE2e, ClosedStandardFdsGetDevNullAndStopSignalsStillStop) {
  struct Case {
    const char* name;
    const char* redirections;
  };
  const Case cases[] = {
      {"stdin closed", "<&-"},
      {"stdin and stderr closed", "<&- 2>&-"},
  };
  constexpr int kTrials = 5;
  for (const Case& c : cases) {
    for (int trial = 0; trial < kTrials; ++trial) {
      SCOPED_TRACE(std::string(c.name) + ", trial " + std::to_string(trial + 1));
      ScratchDir dir;
      ASSERT_TRUE(dir.WriteIni("MYCALL n0call\r\n"));
      Process p(dir.path(), {"-c", std::string("exec \"$0\" ") + c.redirections, BinaryPath()},
                Console::kPipes, "/bin/sh");
      ASSERT_TRUE(p.started());
      ASSERT_TRUE(p.ReadStdoutUntil("initalized", 10)) << Dump(p);
      char target[PATH_MAX] = {};
      std::string fd0 = "/proc/" + std::to_string(p.pid()) + "/fd/0";
      ASSERT_GT(readlink(fd0.c_str(), target, sizeof target - 1), 0);
      EXPECT_STREQ(target, "/dev/null");
      ASSERT_TRUE(p.Signal(SIGTERM));
      ExitStatus status = p.WaitOrKill(5);
      EXPECT_TRUE(status.exited && status.code == 0) << Describe(status) << Dump(p);
      EXPECT_NE(p.out().find(" EXITING SKYRELAY"), std::string::npos) << Dump(p);
    }
  }
}

// The operator's bytes in a failure line reach stderr escaped: an escape sequence in the file
// cannot clear or retitle the terminal that shows the message.
TEST(StartE2e, FailureLinesEscapeTheOperatorsBytes) {
  struct Case {
    const char* name;
    std::string ini;
    std::string line;  // the stderr line that carries the bytes (its start)
  };
  const Case cases[] = {
      {"a path that cannot be encoded", "MYCALL n0call\r\nBP \x1B]0;OWNED\x07\x9B-300\r\n",
       "Cannot encode BP value \\x1B]0;OWNED\\x07\\x9B-300: "},
      {"a rate that is no rate", "MYCALL n0call\r\nCOMPORTA 1\r\nBAUDA 96\x1B[2J\xC3\xA9\r\n",
       "BAUDA 96\\x1B[2J\\xC3\\xA9 is not a serial rate"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    ASSERT_TRUE(dir.WriteIni(c.ini));
    ASSERT_TRUE(dir.Symlink("COM1", "/dev/null"));
    Process p(dir.path());
    ExitStatus status = p.WaitOrKill(10);
    EXPECT_TRUE(status.exited && status.code == 1) << Describe(status) << Dump(p);
    bool found = false;
    for (const std::string& line : p.ErrLines()) found = found || line.rfind(c.line, 0) == 0;
    EXPECT_TRUE(found) << Dump(p);
    for (char byte : p.err()) {
      auto b = static_cast<unsigned char>(byte);
      EXPECT_TRUE(b == '\n' || (b >= 0x20 && b < 0x7F)) << "raw byte " << int{b} << Dump(p);
    }
  }
}

// A SKYRELAY.INI of 10,000 comment lines: start-up echoes them all before the main loop
// first writes the log, and none of them, nor the banner and the startup frame's OUTA line
// after them, is lost, whether stdout is a file or a pipe that is read. The file saved on
// Linux (LF line ends, a byte-order mark) configures the station as written.
TEST(StartE2e, EveryStartUpLineOfALongFileReachesTheLog) {
  constexpr int kComments = 10000;
  struct Case {
    const char* name;
    bool toFile;
    std::string begin;  // before MYCALL
    std::string end;    // each line's end
  };
  const Case cases[] = {
      {"stdout a file, LF ends after a byte-order mark", true, "\xEF\xBB\xBF", "\n"},
      {"stdout a pipe, CR LF ends", false, "", "\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    Pty com1;
    ASSERT_TRUE(com1.ok());
    ASSERT_TRUE(dir.Symlink("COM1", com1.slaveName()));
    std::vector<std::string> settings = {"MYCALL OWN-1", "BP WIDE1-1", "COMPORTA 1", "PORTA 2"};
    std::string ini = c.begin;
    for (const std::string& line : settings) ini += line + c.end;
    for (int i = 0; i < kComments; ++i) {
      settings.push_back("; comment line " + std::to_string(i));
      ini += settings.back() + c.end;
    }
    ASSERT_TRUE(dir.WriteIni(ini));
    const std::string logPath = dir.path() + "/station.log";
    std::unique_ptr<Process> p;
    if (c.toFile) {
      p = std::make_unique<Process>(
          dir.path(), std::vector<std::string>{"-c", "exec \"$0\" >station.log", BinaryPath()},
          Console::kPipes, "/bin/sh");
    } else {
      p = std::make_unique<Process>(dir.path());
    }
    ASSERT_TRUE(p->started());
    auto log = [&] {
      if (!c.toFile) return p->out();
      std::ifstream in(logPath, std::ios::binary);
      std::stringstream text;
      text << in.rdbuf();
      return text.str();
    };
    ASSERT_TRUE(p->ReadUntil([&] { return log().find("\nOUTA:") != std::string::npos; }, 30))
        << p->err();
    ASSERT_TRUE(p->Signal(SIGTERM));
    ExitStatus status = p->WaitOrKill(10);
    EXPECT_TRUE(status.exited && status.code == 0) << Describe(status);

    std::vector<std::string> lines = SplitLines(log());
    ASSERT_GT(lines.size(), settings.size());
    EXPECT_EQ(lines[0], "READING SKYRELAY.INI FILE");
    for (size_t i = 0; i < settings.size(); ++i) {
      ASSERT_EQ(lines[i + 1], "     " + settings[i]) << "line " << i + 1;
    }
    std::string rest;
    for (size_t i = settings.size() + 1; i < lines.size(); ++i) rest += lines[i] + "\n";
    EXPECT_NE(rest.find(" SKYRELAY(11) initalized"), std::string::npos) << rest;
    EXPECT_NE(rest.find("\nOUTA:OWN-1>"), std::string::npos) << rest;
    EXPECT_EQ(rest.find("LOST"), std::string::npos) << rest;
  }
}

}  // namespace
}  // namespace skyrelay::e2e
