// The report page from a real station's logs, in a real browser: build/skyrelay runs on a
// KISS pseudo-terminal and hears repeats, a duplicate, a frame for its own call and a used-up
// path, identifies, and stops on F10; build/skyrelay-report turns its console log, or its
// event log (--events), into the page; headless Chromium renders it (--dump-dom is checked,
// a screenshot is left in the build directory).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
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

// The headless browser: SKYRELAY_CHROMIUM when set, else the first chromium-headless-shell or
// chromium on PATH.
std::string Browser() {
  if (const char* set = std::getenv("SKYRELAY_CHROMIUM"); set != nullptr && *set != '\0') {
    return set;
  }
  const char* path = std::getenv("PATH");
  const std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  for (const char* name : {"chromium-headless-shell", "chromium"}) {
    size_t from = 0;
    while (from <= dirs.size()) {
      size_t to = dirs.find(':', from);
      if (to == std::string::npos) to = dirs.size();
      const std::string candidate = dirs.substr(from, to - from) + "/" + name;
      if (access(candidate.c_str(), X_OK) == 0) return candidate;
      from = to + 1;
    }
  }
  return "";
}

// A headless browser's arguments. Chromium will not start as root with its sandbox, so only
// then is the sandbox turned off; any other user keeps it.
std::vector<std::string> HeadlessArgs(std::vector<std::string> args) {
  std::vector<std::string> all = {"--headless", "--disable-background-networking",
                                  "--disable-component-update", "--disable-sync",
                                  "--no-first-run"};
  if (geteuid() == 0) all.push_back("--no-sandbox");
  all.insert(all.end(), args.begin(), args.end());
  return all;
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

  Process dump(dir.path(), HeadlessArgs({"--disable-gpu", "--dump-dom",
                            "file://" + page}),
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
  Process screenshot(dir.path(), HeadlessArgs({"--disable-gpu",
                                  "--hide-scrollbars", "--window-size=900,1800",
                                  "--screenshot=" + shot, "file://" + page}),
                     Console::kPipes, browser);
  ExitStatus shotStatus = screenshot.WaitOrKill(60);
  ASSERT_TRUE(shotStatus.exited && shotStatus.code == 0) << screenshot.err();
  struct stat st {};
  ASSERT_EQ(stat(shot.c_str(), &st), 0) << screenshot.err();
  EXPECT_GT(st.st_size, 10000);
}

// The rows of the table in the section `id`, as the DOM holds them.
std::vector<std::string> RowsOf(const std::string& dom, const std::string& id) {
  std::vector<std::string> rows;
  size_t at = dom.find("<section id=\"" + id + "\"");
  size_t end = dom.find("</section>", at);
  if (at == std::string::npos) return rows;
  for (size_t row = dom.find("<tr", at); row < end; row = dom.find("<tr", row + 1)) {
    rows.push_back(dom.substr(row, dom.find("</tr>", row) - row));
  }
  return rows;
}

// Renders `page` in headless Chromium; the DOM it builds.
std::string Dump(const std::string& dir, const std::string& page) {
  Process dump(dir, HeadlessArgs({"--disable-gpu", "--dump-dom",
                     "file://" + page}),
               Console::kPipes, Browser());
  ExitStatus dumped = dump.WaitOrKill(60);
  EXPECT_TRUE(dumped.exited && dumped.code == 0) << Describe(dumped) << dump.err();
  return dump.out();
}

TEST(ReportE2e, EventLogOfARealStationShowsItsDecisions) {
  ASSERT_FALSE(Browser().empty()) << "headless Chromium is missing (make test-deps installs it)";
  ScratchDir dir;
  Pty com1;
  ASSERT_TRUE(com1.ok());
  ASSERT_TRUE(dir.Symlink("COM1", com1.slaveName()));
  ASSERT_TRUE(dir.WriteIni("MYCALL OWN-1\r\nUIFLOOD WIDE\r\nUITRACE TRACE\r\nBT Report test\r\n"
                           "BP WIDE1-1\r\nB 2\r\nHOLD 30\r\nCOMPORTA 1\r\nBAUDA 9600\r\n"
                           "PORTA 2\r\n"));
  const std::string events = dir.path() + "/events.jsonl";
  Process station(dir.path(), {"--events", events});
  ASSERT_TRUE(station.started());
  ASSERT_TRUE(station.ReadStdoutUntil("initalized", 10)) << station.err();

  // Repeated, the same again (held back), through a digipeater with the flood entry next
  // (repeated), a used-up path, a path for another station, no path at all; and a frame whose
  // text holds ESC, BEL and the bytes of a right-to-left override.
  struct Sent {
    std::string frame, shown;
  };
  const Sent sent[] = {
      {Frame("SRC1", {Field("WIDE2", 2, 1)}, ">one"), " IN:SRC1>APRS,WIDE2-2/0:>one"},
      {Frame("SRC1", {Field("WIDE2", 2, 1)}, ">one"), " IN:SRC1>APRS,WIDE2-2/0:>one"},
      {Frame("SRC2", {Field("DIGI", 0, 0x80), Field("WIDE2", 1, 1)}, ">two"),
       " IN:SRC2>APRS,DIGI*,WIDE2-1/0:>two"},
      {Frame("SRC3", {Field("WIDE2", 0, 0x81)}, ">three"), " IN:SRC3>APRS,WIDE2*/0:>three"},
      {Frame("SRC4", {Field("OTHER", 3, 1)}, ">four"), " IN:SRC4>APRS,OTHER-3/0:>four"},
      {Frame("SRC5", {}, ">five"), " IN:SRC5>APRS/0:>five"},
      {Frame("EVIL", {}, ">\x1b[31m\x07\xe2\x80\xae"), " IN:EVIL>APRS/0:>"},
  };
  for (const Sent& s : sent) {
    size_t from = station.out().size();
    ASSERT_TRUE(com1.Write(s.frame));
    ASSERT_TRUE(station.ReadStdoutUntil(s.shown, 10, from)) << station.out();
  }
  size_t from = station.out().size();
  ASSERT_TRUE(station.ReadStdoutUntil("IDENTIFYING", 10, from));
  ASSERT_TRUE(station.WriteStdin(kF10));
  ExitStatus status = station.WaitOrKill(10);
  ASSERT_TRUE(status.exited && status.code == 0) << Describe(status);

  const std::string page = dir.path() + "/report.html";
  Process report(dir.path(), {events, "-o", page}, Console::kPipes,
                 ReportPath());
  ExitStatus reported = report.WaitOrKill(30);
  ASSERT_TRUE(reported.exited && reported.code == 0) << Describe(reported) << report.err();
  const std::string dom = Dump(dir.path(), page);

  EXPECT_NE(dom.find("From the station's event log."), std::string::npos);
  EXPECT_EQ(FigureOf(dom, "call"), "OWN-1");
  EXPECT_EQ(FigureOf(dom, "version").rfind("SKYRELAY(11) ", 0), 0u) << FigureOf(dom, "version");
  EXPECT_EQ(FigureOf(dom, "uptime").rfind("ran ", 0), 0u) << FigureOf(dom, "uptime");
  EXPECT_EQ(FigureOf(dom, "heard"), "7");
  EXPECT_EQ(FigureOf(dom, "repeated"), "2");
  EXPECT_EQ(FigureOf(dom, "held-duplicate"), "1");
  EXPECT_EQ(FigureOf(dom, "direct"), "5");
  EXPECT_EQ(FigureOf(dom, "via"), "2");
  EXPECT_NE(FigureOf(dom, "heard-rate"), "(missing)");
  EXPECT_NE(dom.find("heard per minute"), std::string::npos);
  EXPECT_EQ(FigureOf(dom, "unknown-lines"), "0");

  // Links: port A as opened, nothing dropped.
  std::vector<std::string> links = RowsOf(dom, "links");
  ASSERT_EQ(links.size(), 3u);  // the head and both ports
  EXPECT_NE(links[1].find("<td>KISS</td><td>COM1</td><td class=\"n\">9600</td>"),
            std::string::npos) << links[1];
  EXPECT_NE(links[1].find(">up<"), std::string::npos) << links[1];
  EXPECT_EQ(FigureOf(dom, "dropped-A"), "0");

  // Why not repeated: one row per reason.
  for (const char* why : {"held back as a duplicate", "path used up", "not ours",
                          "no digipeater path"}) {
    std::smatch m;
    std::regex re(std::string("data-why=\"") + why + "\">([0-9]+)<");
    ASSERT_TRUE(std::regex_search(dom, m, re)) << why;
    EXPECT_EQ(m[1].str(), std::string(why) == "no digipeater path" ? "2" : "1") << why;
  }

  // The last frames, newest first, with the station's verdict and reason.
  std::vector<std::string> recent = RowsOf(dom, "recent");
  ASSERT_EQ(recent.size(), 8u);
  struct Expected {
    const char* text;
    const char* verdict;
    const char* reason;
  };
  const Expected rows[] = {
      {"EVIL&gt;APRS/0:&gt;\\x1B[31m\\x07", "not repeated", "no digipeater path"},
      {"SRC5&gt;APRS/0:&gt;five", "not repeated", "no digipeater path"},
      {"SRC4&gt;APRS,OTHER-3/0:&gt;four", "not repeated", "not ours"},
      {"SRC3&gt;APRS,WIDE2*/0:&gt;three", "not repeated", "path used up"},
      {"SRC2&gt;APRS,DIGI*,WIDE2-1/0:&gt;two", "sent", "flood"},
      {"SRC1&gt;APRS,WIDE2-2/0:&gt;one", "held back", "flood"},
      {"SRC1&gt;APRS,WIDE2-2/0:&gt;one", "sent", "flood"},
  };
  for (size_t i = 0; i < 7; ++i) {
    const std::string& row = recent[i + 1];
    EXPECT_NE(row.find(rows[i].text), std::string::npos) << row;
    EXPECT_NE(row.find(std::string("class=\"verdict\">") + rows[i].verdict + "<"),
              std::string::npos) << row;
    EXPECT_NE(row.find(std::string("class=\"reason\">") + rows[i].reason), std::string::npos)
        << row;
  }
  // ESC, BEL and the override never reach the page raw.
  EXPECT_EQ(dom.find('\x1b'), std::string::npos);
  EXPECT_EQ(dom.find('\x07'), std::string::npos);
  EXPECT_EQ(dom.find("\xe2\x80\xae"), std::string::npos);

  // Stations: SRC2 came through DIGI, SRC5 direct.
  std::vector<std::string> stations = RowsOf(dom, "stations");
  auto stationRow = [&](const std::string& call) {
    for (const std::string& row : stations) {
      if (row.find("<td class=\"call\">" + call + "</td>") != std::string::npos) return row;
    }
    return std::string("(missing)");
  };
  EXPECT_NE(stationRow("SRC2").find("<td class=\"heard-through\">DIGI</td>"), std::string::npos)
      << stationRow("SRC2");
  EXPECT_NE(stationRow("SRC5").find("<td class=\"n direct\">1</td><td class=\"n via\">0</td>"),
            std::string::npos) << stationRow("SRC5");

  // A screenshot to look at, left in the build directory.
  const std::string shot = BuiltBinaryPath().substr(0, BuiltBinaryPath().rfind('/')) + "/report-events-e2e.png";
  std::remove(shot.c_str());
  Process screenshot(dir.path(), HeadlessArgs({"--disable-gpu",
                                  "--hide-scrollbars", "--window-size=900,2600",
                                  "--screenshot=" + shot, "file://" + page}),
                     Console::kPipes, Browser());
  ExitStatus shotStatus = screenshot.WaitOrKill(60);
  ASSERT_TRUE(shotStatus.exited && shotStatus.code == 0) << screenshot.err();
  struct stat st {};
  ASSERT_EQ(stat(shot.c_str(), &st), 0) << screenshot.err();
  EXPECT_GT(st.st_size, 10000);
}

// The logs of two real station runs with a viscous delay (tools/report/testdata, written by
// its make-viscous-logs): in the browser the page shows the held frames that went out as
// repeated in the summary and in the bars, every minute of the six quiet ones as an empty bar,
// the starts, stops and the link's loss and return as marks, and every reason explained.
TEST(ReportE2e, ViscousHoldsAQuietSpellAndALinkLossInABrowser) {
  ASSERT_FALSE(Browser().empty()) << "headless Chromium is missing (make test-deps installs it)";
  ScratchDir dir;
  const std::string testdata = SourceDir() + "/tools/report/testdata/";
  ASSERT_TRUE(dir.WriteIni("MYCALL OWN-1\r\nUIFLOOD WIDE\r\nCOMPORTA 1\r\nPORTA 2\r\nHOLD 30\r\n"
                           "VISCOUS 3\r\n"));
  const std::vector<std::string> runs[] = {
      {testdata + "viscous-events.jsonl"},
      {testdata + "viscous.log", "--config", dir.path() + "/SKYRELAY.INI"}};
  for (const std::vector<std::string>& args : runs) {
    SCOPED_TRACE(args[0]);
    const std::string page = dir.path() + "/report.html";
    std::vector<std::string> all = args;
    all.insert(all.end(), {"-o", page});
    Process report(dir.path(), all, Console::kPipes, ReportPath());
    ExitStatus reported = report.WaitOrKill(30);
    ASSERT_TRUE(reported.exited && reported.code == 0) << Describe(reported) << report.err();
    const std::string dom = Dump(dir.path(), page);

    EXPECT_EQ(FigureOf(dom, "heard"), "6");
    EXPECT_EQ(FigureOf(dom, "repeated"), "3");
    EXPECT_EQ(FigureOf(dom, "held-duplicate"), "0");
    EXPECT_EQ(FigureOf(dom, "start-ups"), "2");
    EXPECT_EQ(FigureOf(dom, "unknown-lines"), "0");
    std::vector<std::string> links = RowsOf(dom, "links");
    ASSERT_EQ(links.size(), 3u);
    EXPECT_NE(links[1].find("<td class=\"n\">1</td>"), std::string::npos) << links[1];

    // Eight minutes, each with its pair of bars; the repeated ones where the holds ended.
    std::string counts;
    std::regex bar("class=\"bar repeated\"[^>]*data-count=\"([0-9]+)\"");
    for (auto it = std::sregex_iterator(dom.begin(), dom.end(), bar); it != std::sregex_iterator();
         ++it) {
      counts += (*it)[1].str();
    }
    EXPECT_EQ(counts, "10000011");
    EXPECT_EQ(Occurrences(dom, "class=\"bar not-repeated\""), 8u);
    for (const char* mark : {"start", "stop"}) {
      EXPECT_EQ(Occurrences(dom, std::string("data-mark=\"") + mark + "\""), 2u) << mark;
    }
    EXPECT_EQ(Occurrences(dom, "data-mark=\"link-lost\""), 1u);
    EXPECT_EQ(Occurrences(dom, "data-mark=\"link-back\""), 1u);

    // The held frames as they ended, and the legend of every reason.
    std::vector<std::string> recent = RowsOf(dom, "recent");
    ASSERT_EQ(recent.size(), 7u);
    EXPECT_NE(recent[1].find("class=\"verdict\">sent<"), std::string::npos) << recent[1];
    EXPECT_NE(recent[5].find("held, then dropped: repeated by another digipeater"),
              std::string::npos)
        << recent[5];
    EXPECT_EQ(dom.find("delayed (viscous hold)"), std::string::npos);
    EXPECT_EQ(RowsOf(dom, "reasons").size(), 28u);  // the head, 21 reasons and 6 outcomes
    EXPECT_NE(dom.find("<td class=\"word\">viscous_drop</td>"), std::string::npos);
  }
}

}  // namespace
}  // namespace skyrelay::e2e
