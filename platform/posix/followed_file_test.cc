#include "platform/posix/followed_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace skyrelay::platform::posix {
namespace {

struct ScratchLog {
  ScratchLog() {
    char name[] = "/tmp/followed-file-XXXXXX";
    dir = mkdtemp(name);
    path = dir + "/station.log";
  }
  ~ScratchLog() {
    std::remove((dir + "/station.log.1").c_str());
    std::remove(path.c_str());
    rmdir(dir.c_str());
  }
  void Append(const std::string& bytes) { std::ofstream(path, std::ios::app) << bytes; }
  void Truncate() { std::ofstream(path, std::ios::trunc); }
  std::string dir, path;
};

// Everything there now, and whether a restart came with it.
std::string ReadAll(FollowedFile& file, bool* restart = nullptr) {
  std::string out;
  for (;;) {
    FollowedFile::Chunk chunk = file.Read(4);
    if (restart && chunk.restart) *restart = true;
    if (chunk.bytes.empty()) return out;
    out += chunk.bytes;
  }
}

TEST(FollowedFile, ReadsOnAcrossRenameTruncationAndRemoval) {
  ScratchLog log;
  log.Append("one\n");
  std::string failure;
  std::unique_ptr<FollowedFile> file = FollowedFile::Open(log.path, failure);
  ASSERT_TRUE(file) << failure;
  bool restart = false;
  EXPECT_EQ(ReadAll(*file, &restart), "one\n");
  EXPECT_FALSE(restart);
  log.Append("two\n");
  EXPECT_EQ(ReadAll(*file), "two\n");

  // Rotated by rename: what the old file still gets before the new one is read first.
  ASSERT_EQ(std::rename(log.path.c_str(), (log.path + ".1").c_str()), 0);
  std::ofstream(log.path + ".1", std::ios::app) << "late\n";
  log.Append("three\n");
  restart = false;
  EXPECT_EQ(ReadAll(*file, &restart), "late\nthree\n");
  EXPECT_TRUE(restart);

  // Rotated by copytruncate: read again from the start.
  log.Append("four\n");
  EXPECT_EQ(ReadAll(*file), "four\n");
  log.Truncate();
  log.Append("5\n");
  restart = false;
  EXPECT_EQ(ReadAll(*file, &restart), "5\n");
  EXPECT_TRUE(restart);

  // Removed: nothing, until a file has the name again.
  ASSERT_EQ(std::remove(log.path.c_str()), 0);
  EXPECT_EQ(ReadAll(*file), "");
  log.Append("six\n");
  EXPECT_EQ(ReadAll(*file), "six\n");
}

TEST(FollowedFile, AFileThatCannotBeOpenedSaysWhy) {
  std::string failure;
  EXPECT_FALSE(FollowedFile::Open("/nonexistent/station.log", failure));
  EXPECT_EQ(failure, "cannot open /nonexistent/station.log: No such file or directory");
}

}  // namespace
}  // namespace skyrelay::platform::posix
