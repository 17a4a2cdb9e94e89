// skyrelay-report --follow on a running station: the station's line-mode output is piped
// into the report as it comes, and the page it rewrites shows each new frame while the
// station runs; when the pipe ends the report writes the last page and exits 0.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "tests/e2e/harness.h"

namespace skyrelay::e2e {
namespace {

const std::string kF10("\0D", 2);

std::string Wide22Frame(const std::string& source, const std::string& info) {
  return std::string("\xC0\x00", 2) + Field("APRS", 0) + Field(source, 0) +
         Field("WIDE2", 2, 1) + "\x03\xF0" + info + "\xC0";
}

TEST(ReportFollowE2e, PageFollowsARunningStation) {
  ScratchDir dir;
  Pty com1;
  ASSERT_TRUE(com1.ok());
  ASSERT_TRUE(dir.Symlink("COM1", com1.slaveName()));
  ASSERT_TRUE(dir.WriteIni("MYCALL OWN-1\r\nUIFLOOD WIDE\r\nHOLD 30\r\nCOMPORTA 1\r\nPORTA 2\r\n"));
  Process station(dir.path());
  ASSERT_TRUE(station.started());
  ASSERT_TRUE(station.ReadStdoutUntil("initalized", 10)) << station.err();

  const std::string page = dir.path() + "/live.html";
  // Another user's link where a careless writer would put its temporary page.
  ASSERT_TRUE(dir.WriteFile("victim", "precious"));
  ASSERT_TRUE(dir.Symlink("live.html.tmp", dir.path() + "/victim"));
  Process report(dir.path(), {"--follow", "--every", "0.2", "-o", page}, Console::kPipes,
                 ReportPath());
  ASSERT_TRUE(report.started());
  size_t forwarded = 0;
  auto forward = [&] {
    ASSERT_TRUE(report.WriteStdin(station.out().substr(forwarded)));
    forwarded = station.out().size();
  };

  const char* calls[] = {"FIRST", "SECOND"};
  for (int i = 0; i < 2; ++i) {
    size_t from = station.out().size();
    ASSERT_TRUE(com1.Write(Wide22Frame(calls[i], ">hi")));
    ASSERT_TRUE(station.ReadStdoutUntil(std::string("OUTA:") + calls[i], 10, from));
    forward();
    std::string heard = "data-figure=\"heard\">" + std::to_string(i + 1) + "<";
    EXPECT_TRUE(FileShows(page, heard, 10)) << ReadFile(page);
    EXPECT_TRUE(FileShows(page, std::string("<td class=\"call\">") + calls[i] + "</td>", 10));
  }

  ASSERT_TRUE(station.WriteStdin(kF10));
  ExitStatus stopped = station.WaitOrKill(10);
  ASSERT_TRUE(stopped.exited && stopped.code == 0) << Describe(stopped);
  forward();
  report.CloseStdin();
  ExitStatus ended = report.WaitOrKill(10);
  EXPECT_TRUE(ended.exited && ended.code == 0) << Describe(ended) << report.err();
  std::string last = ReadFile(page);
  EXPECT_NE(last.find("data-figure=\"stops\">1<"), std::string::npos) << last;
  EXPECT_NE(last.find("data-figure=\"repeated\">2<"), std::string::npos);
  // Each rewrite went through a fresh temporary file renamed over the page: none is left, and
  // the planted link and its target are as they were.
  EXPECT_EQ(ReadFile(dir.path() + "/victim"), "precious");
  EXPECT_TRUE(std::filesystem::is_symlink(page + ".tmp"));
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    EXPECT_EQ(entry.path().filename().string().rfind(".live.html.", 0), std::string::npos)
        << entry.path();
  }
}

}  // namespace
}  // namespace skyrelay::e2e
