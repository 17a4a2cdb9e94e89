// The README, the guide (docs/*.md) and bench/README.md against the tree they describe.
// Links: every relative link must lead to a file that exists, and a "#heading" part to a
// heading of that page (its anchor as the Markdown renderers make it), so a page renamed, a
// file moved or a heading reworded fails here instead of leaving a dead link. Failures: every
// message the station stops with has its row on the failure page, and every key of
// SKYRELAY.INI its row on the configuration page. The report page's
// commands: each runs as shown, on logs a real station wrote.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "config/igate_config.h"
#include "config/parameter_table.h"
#include "config/protection_config.h"
#include "tests/e2e/harness.h"
#include "util/failure_text.h"

namespace skyrelay::e2e {
namespace {

namespace fs = std::filesystem;

struct Link {
  int line = 0;
  std::string target;
};

// The anchor of a heading's text: lower case, blanks to "-", and everything but letters,
// digits, "-" and "_" left out.
std::string Anchor(const std::string& heading) {
  std::string anchor;
  for (unsigned char c : heading) {
    if (std::isalnum(c) || c == '-' || c == '_') {
      anchor += static_cast<char>(std::tolower(c));
    } else if (c == ' ') {
      anchor += '-';
    }
  }
  return anchor;
}

struct Page {
  std::set<std::string> anchors;
  std::vector<Link> links;
};

// A page's heading anchors and its links, outside fenced blocks and inline code.
Page Read(const std::string& path) {
  Page page;
  bool fenced = false;
  int number = 0;
  for (const std::string& raw : SplitLines(ReadFile(path))) {
    ++number;
    const std::string line = raw.substr(std::min(raw.size(), raw.find_first_not_of(' ')));
    if (line.rfind("```", 0) == 0) {
      fenced = !fenced;
      continue;
    }
    if (fenced) continue;
    if (line.rfind('#', 0) == 0) {
      const size_t text = line.find_first_not_of('#');
      if (text != std::string::npos && line[text] == ' ') page.anchors.insert(Anchor(line.substr(text + 1)));
    }
    std::string prose;
    bool code = false;
    for (char c : line) {
      if (c == '`') code = !code;
      else if (!code) prose += c;
    }
    for (size_t at = prose.find("]("); at != std::string::npos; at = prose.find("](", at + 2)) {
      const size_t end = prose.find(')', at + 2);
      if (end == std::string::npos) break;
      page.links.push_back({number, prose.substr(at + 2, end - at - 2)});
    }
  }
  return page;
}

std::vector<std::string> Pages() {
  std::vector<std::string> pages{SourceDir() + "/README.md", SourceDir() + "/bench/README.md"};
  for (const auto& entry : fs::directory_iterator(SourceDir() + "/docs")) {
    if (entry.path().extension() == ".md") pages.push_back(entry.path().string());
  }
  std::sort(pages.begin(), pages.end());
  return pages;
}

TEST(DocsLinks, EveryRelativeLinkLeadsToAFileAndAHeadingThatExist) {
  const std::vector<std::string> pages = Pages();
  ASSERT_GT(pages.size(), 2u) << "no guide pages in docs/";
  bool readmeToGuide = false;
  for (const std::string& path : pages) {
    const Page page = Read(path);
    if (path == SourceDir() + "/README.md") {
      for (const Link& link : page.links) readmeToGuide |= link.target == "docs/README.md";
    }
    for (const Link& link : page.links) {
      SCOPED_TRACE(path + ":" + std::to_string(link.line) + ": (" + link.target + ")");
      if (link.target.find("://") != std::string::npos || link.target.rfind("mailto:", 0) == 0) continue;
      const size_t hash = link.target.find('#');
      const std::string file = link.target.substr(0, hash);
      const std::string anchor = hash == std::string::npos ? "" : link.target.substr(hash + 1);
      const fs::path to = file.empty() ? fs::path(path) : fs::path(path).parent_path() / file;
      ASSERT_FALSE(link.target.empty()) << "an empty link";
      EXPECT_TRUE(fs::exists(to)) << to << " does not exist";
      if (anchor.empty() || !fs::exists(to)) continue;
      const std::string target = fs::is_directory(to) ? (to / "README.md").string() : to.string();
      ASSERT_EQ(fs::path(target).extension(), ".md") << "a heading of a page that is no Markdown";
      EXPECT_EQ(Read(target).anchors.count(anchor), 1u) << "no heading #" << anchor << " in " << target;
    }
  }
  // The reader does find links: a reader that found none would pass on anything.
  EXPECT_TRUE(readmeToGuide) << "README.md's link to the guide's index was not read";
}

// The report page's commands, as docs/report.md shows them in the block under "Making the
// page" (a "\\" at a line's end joins the next), each run on logs a real station wrote: the
// service's paths are swapped for a scratch directory's, the journal's pipe and the web
// server are left out (they need a journal and a free port), a trailing "&" is dropped, and
// the --follow one rewrites its page every second instead of every minute and is stopped
// once the page shows the log. Each must end well (the one that
// follows: keep running) and write a page that shows the frame heard.
TEST(DocsReport, ThePagesCommandsRunAsShown) {
  std::vector<std::string> commands;
  {
    bool inBlock = false, afterHeading = false;
    std::string joined;
    for (const std::string& line : SplitLines(ReadFile(SourceDir() + "/docs/report.md"))) {
      if (line == "## Making the page") afterHeading = true;
      if (!afterHeading) continue;
      if (line.rfind("```", 0) == 0) {
        if (inBlock) break;
        inBlock = line == "```sh";
        continue;
      }
      if (!inBlock || line.empty() || line[0] == '#') continue;
      joined += line;
      if (!joined.empty() && joined.back() == '\\') {
        joined.pop_back();
        continue;
      }
      commands.push_back(joined);
      joined.clear();
    }
  }
  std::vector<std::string> report;
  for (const std::string& c : commands) {
    if (c.rfind("skyrelay-report ", 0) == 0) report.push_back(c);
  }
  ASSERT_EQ(report.size(), 3u) << "the event log, the console log, --follow";

  ScratchDir dir;
  Pty com1;
  ASSERT_TRUE(com1.ok());
  ASSERT_TRUE(dir.Symlink("COM1", com1.slaveName()));
  ASSERT_TRUE(dir.WriteIni("MYCALL N0CALL-10\r\nUIFLOOD WIDE\r\nHOLD 30\r\nCOMPORTA 1\r\n"
                           "BAUDA 9600\r\nPORTA 2\r\n"));
  {
    Process station(dir.path(), {"--events", dir.path() + "/events.jsonl"});
    ASSERT_TRUE(station.started());
    ASSERT_TRUE(station.ReadStdoutUntil("initalized", 10)) << station.err();
    const std::string frame = std::string("\xC0\x00", 2) + Field("APRS", 0) + Field("N1ABC", 7) +
                              Field("WIDE2", 2, 1) + "\x03\xF0>docs\xC0";
    ASSERT_TRUE(com1.Write(frame));
    ASSERT_TRUE(station.ReadStdoutUntil("OUTA:N1ABC-7>APRS,N0CALL-10*,WIDE2-1/0:>docs", 10))
        << station.out();
    ASSERT_TRUE(station.WriteStdin(std::string("\0D", 2)));
    ExitStatus status = station.WaitOrKill(10);
    ASSERT_TRUE(status.exited && status.code == 0) << Describe(status);
    std::ofstream(dir.path() + "/station.log") << station.out();
  }

  auto swapped = [&](std::string text) {
    for (const std::string from : {"/var/log/skyrelay", "/etc/skyrelay", "/srv/skyrelay"}) {
      for (size_t at; (at = text.find(from)) != std::string::npos;) text.replace(at, from.size(), dir.path());
    }
    return text;
  };
  for (const std::string& command : report) {
    SCOPED_TRACE(command);
    std::vector<std::string> args;
    std::string page;
    {
      std::istringstream words(swapped(command.substr(command.find(' ') + 1)));
      for (std::string w; words >> w;) {
        if (w != "&") args.push_back(w);
      }
    }
    for (size_t i = 0; i + 1 < args.size(); ++i) {
      if (args[i] == "-o") page = args[i + 1];
      if (args[i] == "--every") args[i + 1] = "1";  // not a minute's wait for the next page
    }
    ASSERT_FALSE(page.empty()) << "no -o PAGE";
    if (page[0] != '/') page = dir.path() + "/" + page;
    std::error_code ignored;
    fs::remove(page, ignored);
    Process run(dir.path(), args, Console::kPipes, ReportPath());
    const bool follows = std::find(args.begin(), args.end(), "--follow") != args.end();
    if (follows) {
      // Its first page may come before it has read to the end of the log.
      auto shows = [&] { return fs::exists(page) && ReadFile(page).find("N1ABC-7") != std::string::npos; };
      for (int i = 0; i < 100 && !shows(); ++i) run.ReadFor(0.1);
      ASSERT_TRUE(fs::exists(page)) << run.err();
      EXPECT_TRUE(run.Signal(SIGTERM));
      run.WaitOrKill(10);
    } else {
      ExitStatus status = run.WaitOrKill(30);
      EXPECT_TRUE(status.exited && status.code == 0) << Describe(status) << run.err();
    }
    EXPECT_NE(ReadFile(page).find("N1ABC-7"), std::string::npos) << "the frame heard is not on the page";
  }
}

// The cells of a Markdown table row ("| a | b |"), trimmed; none for another line.
std::vector<std::string> Cells(const std::string& line) {
  std::vector<std::string> cells;
  if (line.rfind("| ", 0) != 0) return cells;
  std::string cell;
  for (size_t i = 1; i < line.size(); ++i) {
    if (line[i] != '|') {
      cell += line[i];
      continue;
    }
    const size_t first = cell.find_first_not_of(' ');
    cells.push_back(first == std::string::npos
                        ? ""
                        : cell.substr(first, cell.find_last_not_of(' ') - first + 1));
    cell.clear();
  }
  return cells;
}

// The keys a first cell names: each backticked word's first word ("`IGTXLIMIT n1 n5`" names
// IGTXLIMIT), and "`MYALIAS1` .. `MYALIAS6`" every one from 1 to 6.
std::set<std::string> KeysNamed(const std::string& cell) {
  std::set<std::string> keys;
  std::vector<std::string> words;
  std::vector<bool> rangeBefore;
  for (size_t at = cell.find('`'); at != std::string::npos; at = cell.find('`', at)) {
    const size_t end = cell.find('`', at + 1);
    if (end == std::string::npos) break;
    const std::string between = words.empty() ? "" : cell.substr(0, at);
    rangeBefore.push_back(!words.empty() && between.size() >= 4 &&
                          between.compare(between.size() - 4, 4, " .. ") == 0);
    const std::string quoted = cell.substr(at + 1, end - at - 1);
    words.push_back(quoted.substr(0, quoted.find(' ')));
    at = end + 1;
  }
  for (size_t i = 0; i < words.size(); ++i) {
    keys.insert(words[i]);
    if (!rangeBefore[i]) continue;
    // "NAME1" .. "NAME6": the same stem, then every number between.
    const std::string& from = words[i - 1];
    const std::string& to = words[i];
    const size_t digits = to.find_first_of("0123456789");
    if (digits == std::string::npos || from.compare(0, digits, to, 0, digits) != 0) continue;
    const int low = std::isdigit(static_cast<unsigned char>(from.back())) ? from.back() - '0' : 0;
    for (int n = low; n <= to.back() - '0'; ++n) {
      keys.insert(to.substr(0, digits) + std::to_string(n));
    }
  }
  return keys;
}

// The SKYRELAY.INI page has a row for every key the station reads: the parameter table's
// named slots, the channel protections and the iGate keys, each with its range and its
// default in the row's second and third cells.
TEST(DocsConfiguration, EveryKeyHasItsRowWithRangeAndDefault) {
  std::map<std::string, std::vector<std::string>> rows;
  for (const std::string& line : SplitLines(ReadFile(SourceDir() + "/docs/configuration.md"))) {
    std::vector<std::string> cells = Cells(line);
    if (cells.size() != 4 || cells[0] == "Key" || cells[0].rfind("---", 0) == 0) continue;
    for (const std::string& key : KeysNamed(cells[0])) rows[key] = cells;
  }
  std::vector<std::string> keys;
  for (int slot = 0; slot < config::kParameterSlots; ++slot) {
    if (!config::SlotName(slot).empty()) keys.emplace_back(config::SlotName(slot));
  }
  for (const config::ProtectionKey& k : config::kProtectionKeys) keys.emplace_back(k.name);
  for (std::string_view k : config::kIgateKeys) keys.emplace_back(k);
  for (const std::string& key : keys) {
    auto row = rows.find(key);
    if (row == rows.end()) {
      ADD_FAILURE() << key << ": no row on the SKYRELAY.INI page";
      continue;
    }
    EXPECT_FALSE(row->second[1].empty()) << key << ": no range";
    EXPECT_FALSE(row->second[2].empty()) << key << ": no default";
  }
}

// The failure page's table has a row for each of the station's failure messages, the first
// cell being the message in backticks (a message that goes on with what failed, as
// "Cannot encode ", its start).
TEST(DocsFailures, EveryFailureMessageHasItsRow) {
  std::set<std::string> firstCells;
  for (const std::string& line : SplitLines(ReadFile(SourceDir() + "/docs/failures.md"))) {
    if (line.rfind("| `", 0) != 0) continue;
    firstCells.insert(line.substr(3, line.find('`', 3) - 3));
  }
  for (std::string_view message : text::kFailureMessages) {
    EXPECT_EQ(firstCells.count(std::string(message)), 1u) << "no row for \"" << message << "\"";
  }
  for (std::string_view start : text::kFailureMessageStarts) {
    const bool found = std::any_of(firstCells.begin(), firstCells.end(), [&](const std::string& cell) {
      return cell.rfind(std::string(start), 0) == 0;
    });
    EXPECT_TRUE(found) << "no row for \"" << start << "...\"";
  }
}

}  // namespace
}  // namespace skyrelay::e2e
