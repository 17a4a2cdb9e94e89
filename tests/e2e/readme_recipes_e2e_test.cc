// The README's recipes, as an operator copies them: each "<!-- recipe: NAME -->" is followed
// by the SKYRELAY.INI (an ini block) and a console block of skyrelay-check commands, each
// "$ " line with the output printed under it. The file goes into a scratch directory with
// COM1 linked to a pty, each command runs there, and its output must be exactly the README's.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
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

// The lines of the fenced block that begins at or after `from` with "```" + `kind`; `from`
// moves past it.
Lines Block(const Lines& readme, size_t& from, const std::string& kind) {
  while (from < readme.size() && readme[from] != "```" + kind) ++from;
  Lines block;
  for (++from; from < readme.size() && readme[from] != "```"; ++from) block.push_back(readme[from]);
  ++from;
  return block;
}

std::vector<Recipe> Recipes() {
  std::ifstream file(SourceDir() + "/README.md");
  Lines readme = SplitLines(std::string(std::istreambuf_iterator<char>(file), {}));
  std::vector<Recipe> recipes;
  const std::string marker = "<!-- recipe: ";
  for (size_t i = 0; i < readme.size(); ++i) {
    if (readme[i].rfind(marker, 0) != 0) continue;
    Recipe recipe;
    recipe.name = readme[i].substr(marker.size(), readme[i].size() - marker.size() - 4);
    size_t at = i;
    for (const std::string& line : Block(readme, at, "ini")) recipe.ini += line + "\r\n";
    for (const std::string& line : Block(readme, at, "console")) {
      if (line.rfind("$ skyrelay-check", 0) == 0) {
        std::vector<std::string> words = Words(line.substr(2));
        recipe.commands.push_back({std::vector<std::string>(words.begin() + 1, words.end()), {}});
      } else if (!recipe.commands.empty()) {
        recipe.commands.back().output.push_back(line);
      }
    }
    recipes.push_back(recipe);
  }
  return recipes;
}

TEST(ReadmeRecipes, EachPassesTheCheckAndDryRunsAsShown) {
  std::vector<Recipe> recipes = Recipes();
  Lines names;
  for (const Recipe& r : recipes) names.push_back(r.name);
  EXPECT_EQ(names, (Lines{"fill-in", "wide-area", "directional", "direwolf-pty"}));
  for (const Recipe& recipe : recipes) {
    SCOPED_TRACE(recipe.name);
    ASSERT_FALSE(recipe.ini.empty());
    ASSERT_FALSE(recipe.commands.empty());
    ScratchDir dir;
    Pty tnc;
    ASSERT_TRUE(tnc.ok());
    ASSERT_TRUE(dir.WriteIni(recipe.ini));
    // Dire Wolf's /tmp/kisstnc stands in as a link of the scratch directory.
    ASSERT_TRUE(dir.Symlink("kisstnc", tnc.slaveName()));
    ASSERT_TRUE(dir.Symlink("COM1", dir.path() + "/kisstnc"));
    for (const Command& command : recipe.commands) {
      Process check(dir.path(), command.args, Console::kPipes, CheckPath());
      check.CloseStdin();
      ExitStatus status = check.WaitOrKill(10);
      EXPECT_TRUE(status.exited && status.code == 0) << Describe(status) << check.out();
      EXPECT_EQ(check.OutLines(), command.output);
      EXPECT_EQ(check.err(), "");
    }
    tnc.ReadFor(0.1);
    EXPECT_EQ(tnc.received(), "") << "the dry run wrote to the TNC";
  }
}

}  // namespace
}  // namespace skyrelay::e2e
