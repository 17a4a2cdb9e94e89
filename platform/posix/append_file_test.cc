#include "platform/posix/append_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace skyrelay::platform::posix {
namespace {

namespace fs = std::filesystem;

class AppendFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/skyrelay-append-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    dir = name;
    log = dir + "/events.jsonl";
    victim = dir + "/victim";
    std::ofstream(victim) << "precious";
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static mode_t Mode(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
  }
  std::string LinkRefusal() const {
    return log + ": is a symbolic link, which is not followed: name the file itself with --events";
  }

  std::string dir, log, victim;
};

// A link at the path, to a file or to nowhere, is refused at the start: the file it names
// takes nothing and a dangling one's target is not made.
TEST_F(AppendFileTest, ALinkAtThePathIsRefused) {
  for (const std::string& target : {victim, dir + "/made-through-the-link"}) {
    SCOPED_TRACE(target);
    fs::remove(log);
    fs::create_symlink(target, log);
    PosixAppendFile::Opened opened = PosixAppendFile::Open(log);
    EXPECT_EQ(opened.file, nullptr);
    ASSERT_TRUE(opened.failure);
    EXPECT_EQ(opened.failure->message, "Cannot open the event log");
    EXPECT_EQ(opened.failure->detail, LinkRefusal());
  }
  EXPECT_EQ(Read(victim), "precious");
  EXPECT_FALSE(fs::exists(dir + "/made-through-the-link"));
}

// After a rotation a link planted at the path is seen as a change and refused at the reopen,
// so no record goes into its target; once the link is gone the path gets a file again.
TEST_F(AppendFileTest, ALinkPlantedAfterARotationIsRefusedAtTheReopen) {
  PosixAppendFile::Opened opened = PosixAppendFile::Open(log);
  ASSERT_FALSE(opened.failure) << opened.failure->detail;
  PosixAppendFile& file = *opened.file;
  ASSERT_EQ(file.Write("one\n").taken, 4u);

  fs::rename(log, log + ".1");
  fs::create_symlink(victim, log);
  EXPECT_TRUE(file.Moved());
  std::optional<Failure> failure = file.Reopen();
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->message, "Cannot open the event log");
  EXPECT_EQ(failure->detail, LinkRefusal());
  EXPECT_TRUE(file.Write("two\n").failure) << "no file is open";
  EXPECT_TRUE(file.Moved());

  fs::remove(log);
  ASSERT_EQ(file.Reopen(), std::nullopt);
  EXPECT_EQ(file.Write("three\n").taken, 6u);
  EXPECT_FALSE(file.Moved());
  EXPECT_EQ(Read(log + ".1"), "one\n");
  EXPECT_EQ(Read(log), "three\n");
  EXPECT_EQ(Read(victim), "precious");
}

// A link put at the path even to the open file itself is a change: the path no longer names
// a file of its own.
TEST_F(AppendFileTest, ALinkToTheOpenFileIsAChangeToo) {
  PosixAppendFile::Opened opened = PosixAppendFile::Open(log);
  ASSERT_FALSE(opened.failure) << opened.failure->detail;
  fs::rename(log, log + ".1");
  fs::create_symlink(log + ".1", log);
  EXPECT_TRUE(opened.file->Moved());
}

// A new log is 0644 whatever the umask (the service's is 0077); a log that is there already
// keeps the mode its owner gave it.
TEST_F(AppendFileTest, ANewLogIsReadableByAllAndAnOldOneKeepsItsMode) {
  for (mode_t mask : {077, 0, 022}) {
    SCOPED_TRACE(mask);
    fs::remove(log);
    mode_t old = umask(mask);
    PosixAppendFile::Opened opened = PosixAppendFile::Open(log);
    umask(old);
    ASSERT_FALSE(opened.failure) << opened.failure->detail;
    EXPECT_EQ(Mode(log), 0644u);
  }
  ASSERT_EQ(chmod(log.c_str(), 0600), 0);
  PosixAppendFile::Opened opened = PosixAppendFile::Open(log);
  ASSERT_FALSE(opened.failure) << opened.failure->detail;
  EXPECT_EQ(Mode(log), 0600u);
  // A rotation's new file is new again.
  fs::rename(log, log + ".1");
  mode_t old = umask(077);
  std::optional<Failure> failure = opened.file->Reopen();
  umask(old);
  ASSERT_EQ(failure, std::nullopt);
  EXPECT_EQ(Mode(log), 0644u);
}

}  // namespace
}  // namespace skyrelay::platform::posix
