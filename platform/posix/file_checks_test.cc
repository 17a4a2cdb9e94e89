#include "platform/posix/file_checks.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/tcp_server.h"

namespace skyrelay::platform::posix {
namespace {

namespace fs = std::filesystem;

class FileChecksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/skyrelay-checks-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    dir = name;
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }
  std::string At(const std::string& name) const { return dir + "/" + name; }
  bool MakeSocket(const std::string& name) { return testing::MakeSocketFile(At(name)); }

  std::string dir;
};

// What stands at a path, a link never followed, and whether a file renamed into place may go
// there; each refusal names the kind and the way out.
TEST_F(FileChecksTest, EachKindAtAPathAndWhetherItMayBeReplaced) {
  std::ofstream(At("plain")) << "x";
  fs::create_directory(At("directory"));
  ASSERT_EQ(mkfifo(At("fifo").c_str(), 0600), 0);
  ASSERT_TRUE(MakeSocket("socket"));
  fs::create_symlink(At("plain"), At("link"));
  fs::create_symlink(At("nowhere"), At("dangling"));
  fs::create_symlink("/dev/null", At("to-null"));
  const struct {
    std::string path;
    FileKind kind;
    bool replaceable;
    std::string refusal;  // for --metrics; "" when replaceable
  } cases[] = {
      {At("plain"), FileKind::kRegular, true, ""},
      {At("absent"), FileKind::kAbsent, true, ""},
      {At("directory"), FileKind::kDirectory, false,
       "is a directory, not a regular file: name a regular file, or a new one, with --metrics"},
      {At("fifo"), FileKind::kFifo, false,
       "is a FIFO, not a regular file: name a regular file, or a new one, with --metrics"},
      {At("socket"), FileKind::kSocket, false,
       "is a socket, not a regular file: name a regular file, or a new one, with --metrics"},
      {"/dev/null", FileKind::kCharDevice, false,
       "is a character device, not a regular file: name a regular file, or a new one, with "
       "--metrics"},
      {At("link"), FileKind::kSymlink, false,
       "is a symbolic link, which is not followed: name the file itself with --metrics"},
      {At("dangling"), FileKind::kSymlink, false,
       "is a symbolic link, which is not followed: name the file itself with --metrics"},
      {At("to-null"), FileKind::kSymlink, false,
       "is a symbolic link, which is not followed: name the file itself with --metrics"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(KindAt(c.path), c.kind);
    EXPECT_EQ(Replaceable(c.kind), c.replaceable);
    if (!c.replaceable) {
      EXPECT_EQ(KindRefusal(c.kind, "--metrics"), c.refusal);
    }
  }
}

// A path lstat cannot look at for another reason than a missing file says why.
TEST_F(FileChecksTest, APathThatCannotBeLookedAtIsUnknownWithItsError) {
  std::ofstream(At("plain")) << "x";
  int error = 0;
  EXPECT_EQ(KindAt(At("plain/below"), &error), FileKind::kUnknown);
  EXPECT_EQ(error, ENOTDIR);
  EXPECT_FALSE(Replaceable(FileKind::kUnknown));
}

// Two paths name one file by their text, by device and inode when both exist, or by the
// resolved directory and the name when one is yet to be made; anything else is apart.
TEST_F(FileChecksTest, TwoPathsNameOneFileHoweverTheyAreWritten) {
  fs::create_directory(At("real"));
  fs::create_directory(At("sub"));
  fs::create_directory_symlink(At("real"), At("via"));
  std::ofstream(At("real/kept")) << "x";
  fs::create_hard_link(At("real/kept"), At("hard"));
  fs::create_symlink(At("real/kept"), At("soft"));
  std::ofstream(At("other")) << "x";
  const struct {
    std::string a, b;
    bool same;
  } cases[] = {
      {"events", "events", true},                              // the same text, neither there
      {At("new"), At("new"), true},
      {At("new"), At("./new"), true},
      {At("new"), At("sub/../new"), true},
      {At("via/new"), At("real/new"), true},                   // a linked directory
      {At("real/kept"), At("via/kept"), true},                 // both there: one inode
      {At("real/kept"), At("hard"), true},                     // a hard link
      {At("real/kept"), At("soft"), true},                     // a link to it
      {At("new"), At("new2"), false},
      {At("real/new"), At("sub/new"), false},
      {At("real/kept"), At("other"), false},
      {At("missing/new"), At("sub/new"), false},               // a directory that is not there
      {At("real/kept"), At("real/new"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.a + " / " + c.b);
    EXPECT_EQ(SameFile(c.a, c.b), c.same);
    EXPECT_EQ(SameFile(c.b, c.a), c.same);
  }
}

// The event log and the metrics file on one file is refused with both paths and the reason;
// either option alone, or two files, is no matter for this check.
TEST_F(FileChecksTest, TheEventLogAndTheMetricsFileMayNotBeOneFile) {
  const std::string log = At("station.log");
  std::optional<Failure> failure = OneFileForEventsAndMetrics(log, At("./station.log"));
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->message, "The event log and the metrics file are one file");
  EXPECT_EQ(failure->detail, "--events " + log + " and --metrics " + At("./station.log") +
                                 ": every metrics update would replace the event log; name two "
                                 "different files");
  EXPECT_EQ(OneFileForEventsAndMetrics(log, At("skyrelay.prom")), std::nullopt);
  EXPECT_EQ(OneFileForEventsAndMetrics(log, ""), std::nullopt);
  EXPECT_EQ(OneFileForEventsAndMetrics("", log), std::nullopt);
  EXPECT_FALSE(fs::exists(log)) << "the check makes no file";
}

}  // namespace
}  // namespace skyrelay::platform::posix
