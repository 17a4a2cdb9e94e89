// The report page from a real station log, in a real browser: build/skyrelay runs on a KISS
// pseudo-terminal and hears repeats, a duplicate, a frame for its own call and a used-up
// path, identifies, and stops on F10; build/skyrelay-report turns its stdout into the page;
// headless Chromium renders it (--dump-dom is checked, a screenshot is left in the build
// directory).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "tests/e2e/harness.h"

namespace skyrelay::e2e {
namespace {

const std::string kF10("\0D", 2);

std::string Frame(const std::string& source, const std::vector<std::string>& digis,
                  const std::string& info) {
  std::string frame = std::string("\xC0\x00", 2) + Field("APRS", 0) +
                      Field(source, 0, digis.empty() ? 1 : 0);
  for (const std::string& d : digis) frame += d;
  return frame + "\x03\xF0" + info + "\xC0";
}

std::string Browser() {
  for (const char* path : {"/usr/bin/chromium-headless-shell", "/usr/bin/chromium"}) {
    struct stat st {};
    if (stat(path, &st) == 0) return path;
  }
  return "";
}

size_t Occurrences(const std::string& text, const std::string& needle) {
  size_t n = 0;
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) {
    ++n;
  }
  return n;
}

// The text of the element carrying data-figure="key".
std::string FigureOf(const std::string& dom, const std::string& key) {
  std::smatch m;
  std::regex re("data-figure=\"" + key + "\"[^>]*>([^<]*)<");
  return std::regex_search(dom, m, re) ? m[1].str() : "(missing)";
}

TEST(ReportE2e, RealStationLogRendersInABrowser) {
  const std::string browser = Browser();
  ASSERT_FALSE(browser.empty()) << "headless Chromium is missing (make test-deps installs it)";

  ScratchDir dir;
  Pty com1;
  ASSERT_TRUE(com1.ok());
  ASSERT_TRUE(dir.Symlink("COM1", com1.slaveName()));
  ASSERT_TRUE(dir.WriteIni("MYCALL OWN-1\r\nUIFLOOD WIDE\r\nUITRACE TRACE\r\nBT Report test\r\n"
                           "BP WIDE1-1\r\nB 2\r\nHOLD 30\r\nCOMPORTA 1\r\nPORTA 2\r\n"));
  Process station(dir.path());
  ASSERT_TRUE(station.started());
  ASSERT_TRUE(station.ReadStdoutUntil("initalized", 10)) << station.err();

  // Heard: a WIDE2-2 frame (repeated), the same again (a duplicate), one for the own call
  // (repeated), one whose path is used up (not repeated).
  struct Sent {
    std::string frame, shown;
  };
  const Sent sent[] = {
      {Frame("SRC1", {Field("WIDE2", 2, 1)}, ">one"), " IN:SRC1>APRS,WIDE2-2/0:>one"},
      {Frame("SRC1", {Field("WIDE2", 2, 1)}, ">one"), " IN:SRC1>APRS,WIDE2-2/0:>one"},
      {Frame("SRC2", {Field("OWN", 1, 1)}, ">two"), " IN:SRC2>APRS,OWN-1/0:>two"},
      {Frame("SRC3", {Field("WIDE2", 0, 0x81)}, ">three"), " IN:SRC3>APRS,WIDE2*/0:>three"},
  };
  for (const Sent& s : sent) {
    size_t from = station.out().size();
    ASSERT_TRUE(com1.Write(s.frame));
    ASSERT_TRUE(station.ReadStdoutUntil(s.shown, 10, from)) << station.out();
  }
  // Two identifications after the frames, so the load figure has a line.
  size_t from = station.out().size();
  ASSERT_TRUE(station.ReadStdoutUntil("IDENTIFYING", 10, from));
  from = station.out().find("IDENTIFYING", from) + 1;
  ASSERT_TRUE(station.ReadStdoutUntil("IDENTIFYING", 10, from));
  ASSERT_TRUE(station.WriteStdin(kF10));
  ExitStatus status = station.WaitOrKill(10);
  ASSERT_TRUE(status.exited && status.code == 0) << Describe(status);
  ASSERT_TRUE(dir.WriteFile("station.log", station.out()));
  size_t identifications = Occurrences(station.out(), "IDENTIFYING");

  const std::string page = dir.path() + "/report.html";
  // With the station's own SKYRELAY.INI the report knows the second SRC1 frame, which the
  // rules claim but of which no copy went out, was held back as a duplicate.
  Process report(dir.path(),
                 {dir.path() + "/station.log", "-o", page, "--config", dir.path() + "/SKYRELAY.INI"},
                 Console::kPipes,
                 ReportPath());
  ExitStatus reported = report.WaitOrKill(30);
  ASSERT_TRUE(reported.exited && reported.code == 0) << Describe(reported) << report.err();

  Process dump(dir.path(), {"--headless", "--no-sandbox", "--disable-gpu", "--dump-dom",
                            "file://" + page},
               Console::kPipes, browser);
  ExitStatus dumped = dump.WaitOrKill(60);
  ASSERT_TRUE(dumped.exited && dumped.code == 0) << Describe(dumped) << dump.err();
  const std::string dom = dump.out();

  EXPECT_EQ(FigureOf(dom, "heard"), "4");
  EXPECT_EQ(FigureOf(dom, "repeated"), "2");
  EXPECT_EQ(FigureOf(dom, "not-repeated"), "2");
  EXPECT_EQ(FigureOf(dom, "held-duplicate"), "1");
  EXPECT_EQ(FigureOf(dom, "identifications"), std::to_string(identifications));
  EXPECT_EQ(FigureOf(dom, "start-ups"), "1");
  EXPECT_EQ(FigureOf(dom, "stops"), "1");
  EXPECT_EQ(FigureOf(dom, "unknown-lines"), "0");
  EXPECT_NE(dom.find("EXITING SKYRELAY"), std::string::npos);
  // Each chart has its bars and its line; the table holds every call heard.
  EXPECT_GE(Occurrences(dom, "class=\"bar repeated\""), 1u);
  EXPECT_GE(Occurrences(dom, "class=\"bar not-repeated\""), 1u);
  EXPECT_EQ(Occurrences(dom, "class=\"load-line\" data-subport=\"0\""), 1u);
  for (const char* call : {"SRC1", "SRC2", "SRC3"}) {
    EXPECT_NE(dom.find(std::string("<td class=\"call\">") + call + "</td>"), std::string::npos)
        << call;
  }
  EXPECT_NE(dom.find("<td class=\"entry\">WIDE2-2</td>"), std::string::npos);

  // A screenshot to look at, left in the build directory.
  const std::string built = BuiltBinaryPath();
  const std::string shot = built.substr(0, built.rfind('/')) + "/report-e2e.png";
  std::remove(shot.c_str());
  Process screenshot(dir.path(), {"--headless", "--no-sandbox", "--disable-gpu",
                                  "--hide-scrollbars", "--window-size=900,1800",
                                  "--screenshot=" + shot, "file://" + page},
                     Console::kPipes, browser);
  ExitStatus shotStatus = screenshot.WaitOrKill(60);
  ASSERT_TRUE(shotStatus.exited && shotStatus.code == 0) << screenshot.err();
  struct stat st {};
  ASSERT_EQ(stat(shot.c_str(), &st), 0) << screenshot.err();
  EXPECT_GT(st.st_size, 10000);
}

}  // namespace
}  // namespace skyrelay::e2e
