// The recipes of the README and the guide (docs/*.md), as an operator copies them: each
// "<!-- recipe: NAME -->" is followed by the SKYRELAY.INI (an ini block) and a console block
// of skyrelay-check commands, each "$ " line with the output printed under it. A recipe may
// stand indented in a list: the fence's indentation is taken off its lines. "COM1=TARGET"
// after the name links COM1 to TARGET instead of a pty (a device the page shows missing),
// and "/etc/skyrelay" in a command names the scratch directory. The file goes
// into a scratch directory with COM1 linked to a pty, each command runs there, and its
// output must be exactly the page's.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/harness.h"

namespace skyrelay::e2e {
namespace {

using Lines = std::vector<std::string>;

struct Command {
  std::vector<std::string> args;  // after "skyrelay-check"
  Lines output;
};

struct Recipe {
  std::string name;
  std::string com1;  // what COM1 links to ("COM1=TARGET" after the name), else a pty
  std::string ini;  // with CR LF line ends, as the station wants them
  std::vector<Command> commands;
};

// The words of a command line: blanks split, single quotes keep a word whole.
std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  std::string word;
  bool quoted = false, inWord = false;
  for (char c : line) {
    if (c == '\'') {
      quoted = !quoted;
      inWord = true;
    } else if (c == ' ' && !quoted) {
      if (inWord) words.push_back(word);
      word.clear();
      inWord = false;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (inWord) words.push_back(word);
  return words;
}

// The line without the blanks in front.
std::string Trimmed(const std::string& line) {
  const size_t at = line.find_first_not_of(' ');
  return at == std::string::npos ? "" : line.substr(at);
}

// The lines of the fenced block that begins at or after `from` with "```" + `kind` (after any
// indentation, which is taken off the block's lines); `from` moves past it.
Lines Block(const Lines& page, size_t& from, const std::string& kind) {
  while (from < page.size() && Trimmed(page[from]) != "```" + kind) ++from;
  if (from == page.size()) return {};
  const size_t indent = page[from].size() - Trimmed(page[from]).size();
  Lines block;
  for (++from; from < page.size() && Trimmed(page[from]) != "```"; ++from) {
    const std::string& line = page[from];
    const size_t blanks = line.size() - Trimmed(line).size();
    block.push_back(line.substr(std::min(indent, blanks)));
  }
  ++from;
  return block;
}

// README.md, then the guide's pages in the order of their names.
std::vector<std::string> Pages() {
  std::vector<std::string> pages{SourceDir() + "/README.md"};
  std::vector<std::string> guide;
  for (const auto& entry : std::filesystem::directory_iterator(SourceDir() + "/docs")) {
    if (entry.path().extension() == ".md") guide.push_back(entry.path().string());
  }
  std::sort(guide.begin(), guide.end());
  pages.insert(pages.end(), guide.begin(), guide.end());
  return pages;
}

std::vector<Recipe> Recipes() {
  std::vector<Recipe> recipes;
  const std::string marker = "<!-- recipe: ";
  for (const std::string& path : Pages()) {
    std::ifstream file(path);
    Lines page = SplitLines(std::string(std::istreambuf_iterator<char>(file), {}));
    for (size_t i = 0; i < page.size(); ++i) {
      const std::string line = Trimmed(page[i]);
      if (line.rfind(marker, 0) != 0) continue;
      Recipe recipe;
      std::istringstream words(line.substr(marker.size(), line.size() - marker.size() - 4));
      words >> recipe.name;
      for (std::string word; words >> word;) {
        if (word.rfind("COM1=", 0) == 0) recipe.com1 = word.substr(5);
      }
      size_t at = i;
      for (const std::string& l : Block(page, at, "ini")) recipe.ini += l + "\r\n";
      for (const std::string& l : Block(page, at, "console")) {
        if (l.rfind("$ skyrelay-check", 0) == 0) {
          std::vector<std::string> words = Words(l.substr(2));
          recipe.commands.push_back({std::vector<std::string>(words.begin() + 1, words.end()), {}});
        } else if (!recipe.commands.empty()) {
          recipe.commands.back().output.push_back(l);
        }
      }
      recipes.push_back(recipe);
    }
  }
  return recipes;
}

TEST(ReadmeRecipes, EachPassesTheCheckAndDryRunsAsShown) {
  std::vector<Recipe> recipes = Recipes();
  Lines names;
  for (const Recipe& r : recipes) names.push_back(r.name);
  EXPECT_EQ(names, (Lines{"quick-start", "beacon-telemetry", "check-errors", "dry-run-duplicate",
                          "igate-fallback", "fill-in", "wide-area", "directional",
                          "fill-in-viscous", "wide-area-trap", "direwolf-pty", "igate-receive-only",
                          "igate-two-way", "beacons"}));
  for (const Recipe& recipe : recipes) {
    SCOPED_TRACE(recipe.name);
    ASSERT_FALSE(recipe.ini.empty());
    ASSERT_FALSE(recipe.commands.empty());
    ScratchDir dir;
    Pty tnc;
    ASSERT_TRUE(tnc.ok());
    ASSERT_TRUE(dir.WriteIni(recipe.ini));
    if (!recipe.com1.empty()) {
      // A device the page shows missing must be missing here too.
      if (std::filesystem::exists(recipe.com1)) continue;
      ASSERT_TRUE(dir.Symlink("COM1", recipe.com1));
    } else {
      // Dire Wolf's /tmp/kisstnc stands in as a link of the scratch directory.
      ASSERT_TRUE(dir.Symlink("kisstnc", tnc.slaveName()));
      ASSERT_TRUE(dir.Symlink("COM1", dir.path() + "/kisstnc"));
    }
    for (Command command : recipe.commands) {
      // The service's directory is the scratch directory.
      for (std::string& arg : command.args) {
        if (arg == "/etc/skyrelay") arg = dir.path();
      }
      Process check(dir.path(), command.args, Console::kPipes, CheckPath());
      check.CloseStdin();
      ExitStatus status = check.WaitOrKill(10);
      // The exit status the summary line shown implies: 1 with errors, 0 without.
      const bool errors = !command.output.empty() &&
                          command.output.back().rfind("skyrelay-check: ", 0) == 0 &&
                          command.output.back().rfind("skyrelay-check: 0 errors", 0) != 0;
      EXPECT_TRUE(status.exited && status.code == (errors ? 1 : 0)) << Describe(status) << check.out();
      EXPECT_EQ(check.OutLines(), command.output);
      EXPECT_EQ(check.err(), "");
    }
    tnc.ReadFor(0.1);
    EXPECT_EQ(tnc.received(), "") << "the dry run wrote to the TNC";
  }
}

}  // namespace
}  // namespace skyrelay::e2e
