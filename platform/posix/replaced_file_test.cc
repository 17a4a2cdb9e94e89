#include "platform/posix/replaced_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>

#include "tests/support/tcp_server.h"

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

  static mode_t Kind(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 ? st.st_mode & S_IFMT : 0;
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

// Only a regular file at the path is ever replaced: a device, a FIFO, a socket or a link is
// refused when the file is opened, and each stays what it was. The device is a copy of
// /dev/null made here (only root may make one; without it that case is left out).
TEST_F(ReplacedFileTest, AnythingButARegularFileAtThePathIsRefusedAndLeftAlone) {
  std::ofstream(dir + "/victim") << "precious";
  ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0600), 0);
  ASSERT_TRUE(testing::MakeSocketFile(dir + "/socket"));
  fs::create_symlink(dir + "/victim", dir + "/link");
  fs::create_symlink(dir + "/nowhere", dir + "/dangling");
  const bool device = mknod((dir + "/fakenull").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
  const std::string tail = ", not a regular file: name a regular file, or a new one, with --metrics";
  const std::string link = ": is a symbolic link, which is not followed: name the file itself "
                           "with --metrics";
  const struct {
    std::string name;
    std::string detailTail;
    mode_t kind;
  } cases[] = {
      {"fifo", ": is a FIFO" + tail, S_IFIFO},
      {"socket", ": is a socket" + tail, S_IFSOCK},
      {"link", link, S_IFLNK},
      {"dangling", link, S_IFLNK},
      {"fakenull", ": is a character device" + tail, S_IFCHR},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.name == "fakenull" && !device) continue;
    const std::string path = dir + "/" + c.name;
    PosixReplacedFile::Opened opened = PosixReplacedFile::Open(path);
    EXPECT_EQ(opened.file, nullptr);
    ASSERT_TRUE(opened.failure);
    EXPECT_EQ(opened.failure->message, "Cannot write the metrics file");
    EXPECT_EQ(opened.failure->detail, path + c.detailTail);
    EXPECT_EQ(Kind(path), c.kind);
  }
  EXPECT_EQ(Read(dir + "/victim"), "precious");
  EXPECT_FALSE(fs::exists(dir + "/nowhere"));
}

// What takes the place of the file while the station runs is looked at before each rename:
// anything but a regular file fails that write with the reason and stays as it is, no
// temporary file is left, and once the path is free again writing goes on.
TEST_F(ReplacedFileTest, SomethingPutInThePlaceOfTheFileIsNeverRenamedOver) {
  const std::string path = dir + "/skyrelay.prom";
  std::ofstream(dir + "/victim") << "precious";
  PosixReplacedFile::Opened opened = PosixReplacedFile::Open(path);
  ASSERT_FALSE(opened.failure) << opened.failure->detail;
  ASSERT_EQ(opened.file->Replace("a 1\n"), std::nullopt);

  const struct {
    std::string what;
    std::function<bool()> put;
    mode_t kind;
  } cases[] = {
      {"a FIFO", [&] { return mkfifo(path.c_str(), 0600) == 0; }, S_IFIFO},
      {"a socket", [&] { return testing::MakeSocketFile(path); }, S_IFSOCK},
      {"a symbolic link",
       [&] { return symlink((dir + "/victim").c_str(), path.c_str()) == 0; }, S_IFLNK},
      {"a character device",
       [&] { return mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0; }, S_IFCHR},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(unlink(path.c_str()), 0);
    if (!c.put()) {
      ASSERT_EQ(c.what, "a character device") << "only making a device may need root";
      continue;
    }
    std::optional<Failure> failure = opened.file->Replace("a 2\n");
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->message, "cannot replace " + path + ": is " + c.what + ", not a regular file");
    EXPECT_EQ(failure->detail, path);
    EXPECT_EQ(Kind(path), c.kind);
    EXPECT_EQ(Names(dir), (std::set<std::string>{"skyrelay.prom", "victim"}));
  }
  EXPECT_EQ(Read(dir + "/victim"), "precious");
  fs::remove(path);  // gone already when the device could not be made
  EXPECT_EQ(opened.file->Replace("a 3\n"), std::nullopt);
  EXPECT_EQ(Read(path), "a 3\n");
  EXPECT_EQ(Kind(path), static_cast<mode_t>(S_IFREG));
}

// node_exporter reads the file as a user of its own: it is 0644 whatever the umask (the
// service's is 0077), a file that was there before included.
TEST_F(ReplacedFileTest, TheFileIsReadableByAllWhateverTheUmask) {
  const std::string path = dir + "/skyrelay.prom";
  std::ofstream(path) << "old run\n";
  ASSERT_EQ(chmod(path.c_str(), 0600), 0);
  PosixReplacedFile::Opened opened = PosixReplacedFile::Open(path);
  ASSERT_FALSE(opened.failure) << opened.failure->detail;
  for (mode_t mask : {077, 0, 022, 027}) {
    SCOPED_TRACE(mask);
    mode_t old = umask(mask);
    std::optional<Failure> failure = opened.file->Replace("a 1\n");
    umask(old);
    ASSERT_EQ(failure, std::nullopt);
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
  }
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
