#include "platform/posix/replaced_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace skyrelay::platform::posix {
namespace {

namespace fs = std::filesystem;

class ReplacedFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/skyrelay-metrics-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    dir = name;
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }
  std::string Read(const std::string& path) const {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::set<std::string> Names(const std::string& path) const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(path)) names.insert(entry.path().filename());
    return names;
  }

  std::string dir;
};

// A path that cannot work is refused with its reason and what to do about it.
TEST_F(ReplacedFileTest, PathsThatCannotWorkAreRefusedWithTheFix) {
  std::ofstream(dir + "/plain") << "x";
  fs::create_directory(dir + "/textfile");
  const struct {
    std::string path;
    std::string detailTail;
  } cases[] = {
      {dir + "/missing/skyrelay.prom",
       ": No such file or directory: create the directory first, or name a file in one that "
       "exists"},
      {dir + "/plain/skyrelay.prom",
       ": Not a directory: create the directory first, or name a file in one that exists"},
      {dir + "/textfile", ": Is a directory: that is a directory; name a file in it"},
      {dir + "/textfile/", ": Is a directory: that is a directory; name a file in it"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    PosixReplacedFile::Opened opened = PosixReplacedFile::Open(c.path);
    EXPECT_EQ(opened.file, nullptr);
    ASSERT_TRUE(opened.failure);
    EXPECT_EQ(opened.failure->message, "Cannot write the metrics file");
    EXPECT_EQ(opened.failure->detail, c.path + c.detailTail);
  }
  EXPECT_EQ(Names(dir + "/textfile"), std::set<std::string>{});
}

// Opening leaves the directory as it was (an old file from the last run included); each
// write replaces the file whole. A directory that vanishes fails the write, and once it is
// back the next write works.
TEST_F(ReplacedFileTest, WritesReplaceTheFileAndAVanishedDirectoryFailsUntilItIsBack) {
  const std::string textfile = dir + "/textfile";
  const std::string path = textfile + "/skyrelay.prom";
  fs::create_directory(textfile);
  std::ofstream(path) << "old run\n";
  PosixReplacedFile::Opened opened = PosixReplacedFile::Open(path);
  ASSERT_FALSE(opened.failure) << opened.failure->detail;
  EXPECT_EQ(Read(path), "old run\n");
  EXPECT_EQ(Names(textfile), std::set<std::string>{"skyrelay.prom"});

  EXPECT_EQ(opened.file->Replace("a 1\n"), std::nullopt);
  EXPECT_EQ(Read(path), "a 1\n");
  fs::remove_all(textfile);
  std::optional<Failure> failure = opened.file->Replace("a 2\n");
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->message, "cannot write " + path + ": No such file or directory");
  EXPECT_EQ(failure->detail, path);
  fs::create_directory(textfile);
  EXPECT_EQ(opened.file->Replace("a 3\n"), std::nullopt);
  EXPECT_EQ(Read(path), "a 3\n");
  EXPECT_EQ(Names(textfile), std::set<std::string>{"skyrelay.prom"});
}

// In a mount namespace of its own (a user namespace makes one without privileges), a child
// writes to a small tmpfs that fills up and then goes read-only: each write fails with its
// reason and leaves the last good file, and once there is room again writing works. The
// child reports the first check that failed on a pipe.
TEST_F(ReplacedFileTest, AFullOrReadOnlyFileSystemFailsTheWriteAndKeepsTheLastFile) {
  int report[2];
  ASSERT_EQ(pipe(report), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(report[0]);
    auto fail = [&](const std::string& what) {
      (void)!write(report[1], what.data(), what.size());
      _exit(1);
    };
    const uid_t uid = getuid();
    const gid_t gid = getgid();
    if (unshare(CLONE_NEWNS | (uid == 0 ? 0 : CLONE_NEWUSER)) != 0) _exit(77);
    if (uid != 0) {
      std::ofstream("/proc/self/setgroups") << "deny";
      std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
      std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
    }
    if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) _exit(77);
    const std::string mnt = dir + "/small";
    fs::create_directory(mnt);
    if (mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=64k") != 0) _exit(77);
    const std::string path = mnt + "/skyrelay.prom";
    PosixReplacedFile::Opened opened = PosixReplacedFile::Open(path);
    if (opened.failure) fail("open: " + opened.failure->detail);
    if (opened.file->Replace("good\n")) fail("first write");
    {
      std::ofstream filler(mnt + "/filler", std::ios::binary);
      const std::string block(4096, 'x');
      for (int i = 0; i < 64 && filler; ++i) filler << block;
    }
    std::optional<Failure> full = opened.file->Replace(std::string(8192, 'y'));
    if (!full || full->message != "cannot write " + path + ": No space left on device") {
      fail("full: " + (full ? full->message : "no failure"));
    }
    if (Read(path) != "good\n") fail("full: the last file was not kept");
    fs::remove(mnt + "/filler");
    if (opened.file->Replace("room again\n") || Read(path) != "room again\n") fail("room");
    if (mount(nullptr, mnt.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) _exit(77);
    std::optional<Failure> readOnly = opened.file->Replace("ro\n");
    if (!readOnly || readOnly->message != "cannot write " + path + ": Read-only file system") {
      fail("read-only: " + (readOnly ? readOnly->message : "no failure"));
    }
    if (Read(path) != "room again\n") fail("read-only: the last file was not kept");
    if (Names(mnt) != std::set<std::string>{"skyrelay.prom"}) fail("a temporary file was left");
    _exit(0);
  }
  close(report[1]);
  std::string said;
  char buffer[256];
  for (ssize_t n; (n = read(report[0], buffer, sizeof buffer)) > 0;) said.append(buffer, n);
  close(report[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no mount namespace for a small tmpfs here";
  EXPECT_EQ(WEXITSTATUS(status), 0) << said;
}

}  // namespace
}  // namespace skyrelay::platform::posix
