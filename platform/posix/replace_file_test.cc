#include "platform/posix/replace_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace skyrelay::platform::posix {
namespace {

namespace fs = std::filesystem;

class ReplaceFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/skyrelay-replace-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    dir = name;
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }
  std::string Read(const std::string& name) const {
    std::ifstream in(dir + "/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  void Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(dir + "/" + name, std::ios::binary) << bytes;
  }
  std::set<std::string> Names() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename());
    return names;
  }

  std::string dir;
};

// Links planted where a careless writer would put its temporary file are never followed:
// their targets keep their bytes, the links stay links, and no temporary file is left.
TEST_F(ReplaceFileTest, PlantedLinksAreLeftUntouched) {
  Write("victim", "precious");
  for (const char* planted : {"page.html.tmp", ".page.html.tmp", "page.html~"}) {
    fs::create_symlink(dir + "/victim", dir + "/" + planted);
  }
  Write("page.html", "an old page that is longer than the new one");
  for (const std::string& contents : {std::string("first"), std::string("second\0page", 11)}) {
    SCOPED_TRACE(contents);
    EXPECT_EQ(ReplaceFile(dir + "/page.html", contents), std::nullopt);
    EXPECT_EQ(Read("page.html"), contents);
    EXPECT_FALSE(fs::is_symlink(dir + "/page.html"));
  }
  EXPECT_EQ(Read("victim"), "precious");
  for (const char* planted : {"page.html.tmp", ".page.html.tmp", "page.html~"}) {
    EXPECT_TRUE(fs::is_symlink(dir + "/" + planted)) << planted;
  }
  EXPECT_EQ(Names(), (std::set<std::string>{"victim", "page.html", "page.html.tmp",
                                            ".page.html.tmp", "page.html~"}));
}

// The new file is readable as a plain create would make it, so a web server can serve it.
TEST_F(ReplaceFileTest, ModeIsTheUmasksLikeACreate) {
  for (mode_t mask : {022, 027, 077}) {
    SCOPED_TRACE(mask);
    mode_t old = umask(mask);
    std::optional<std::string> failure = ReplaceFile(dir + "/page.html", "x");
    umask(old);
    ASSERT_EQ(failure, std::nullopt);
    struct stat st {};
    ASSERT_EQ(stat((dir + "/page.html").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
  }
}

// A mode asked for is the file's whatever the umask.
TEST_F(ReplaceFileTest, AModeAskedForIsTheFilesWhateverTheUmask) {
  for (mode_t mask : {022, 077, 0}) {
    SCOPED_TRACE(mask);
    mode_t old = umask(mask);
    std::optional<std::string> failure = ReplaceFile(dir + "/page.html", "x", 0644);
    umask(old);
    ASSERT_EQ(failure, std::nullopt);
    struct stat st {};
    ASSERT_EQ(stat((dir + "/page.html").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
  }
}

// A name without a directory is replaced in the current directory.
TEST_F(ReplaceFileTest, BareNameIsInTheCurrentDirectory) {
  fs::path before = fs::current_path();
  fs::current_path(dir);
  std::optional<std::string> failure = ReplaceFile("page.html", "here");
  fs::current_path(before);
  EXPECT_EQ(failure, std::nullopt);
  EXPECT_EQ(Read("page.html"), "here");
  EXPECT_EQ(Names(), std::set<std::string>{"page.html"});
}

// A failure says why and where, leaves the target as it was and no temporary file behind;
// only a regular file is replaced (a FIFO or a link at the target stays).
TEST_F(ReplaceFileTest, FailuresLeaveNothingBehind) {
  fs::create_directory(dir + "/taken");
  Write("taken/inside", "kept");
  ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0600), 0);
  Write("victim", "precious");
  fs::create_symlink(dir + "/victim", dir + "/link");
  struct Case {
    std::string path;
    std::string failure;
  };
  const Case cases[] = {
      {dir + "/missing/page.html",
       "cannot write " + dir + "/missing/page.html: No such file or directory"},
      {dir + "/taken", "cannot replace " + dir + "/taken: Is a directory"},
      {dir + "/fifo", "cannot replace " + dir + "/fifo: is a FIFO, not a regular file"},
      {dir + "/link", "cannot replace " + dir + "/link: is a symbolic link, not a regular file"},
      {dir + "/victim/page.html",
       "cannot write " + dir + "/victim/page.html: Not a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(ReplaceFile(c.path, "page"), c.failure);
  }
  EXPECT_EQ(Read("taken/inside"), "kept");
  EXPECT_EQ(Read("victim"), "precious");
  EXPECT_TRUE(fs::is_fifo(dir + "/fifo"));
  EXPECT_TRUE(fs::is_symlink(dir + "/link"));
  EXPECT_EQ(Names(), (std::set<std::string>{"taken", "fifo", "victim", "link"}));
}

}  // namespace
}  // namespace skyrelay::platform::posix
