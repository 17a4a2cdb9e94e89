#include "platform/posix/journal.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace skyrelay::platform::posix {
namespace {

std::string StreamName(int fd) {
  struct stat st {};
  EXPECT_EQ(fstat(fd, &st), 0);
  return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
}

// JOURNAL_STREAM names one stream; only a line written to that very stream is prefixed.
TEST(Journal, OnlyTheNamedStreamIsTheJournal) {
  int journal[2], other[2];
  ASSERT_EQ(pipe(journal), 0);
  ASSERT_EQ(pipe(other), 0);
  const char* saved = getenv("JOURNAL_STREAM");
  const std::string restore = saved ? saved : "";
  struct Case {
    std::string value;
    bool journal;  // whether journal[1] counts as the journal
  };
  const Case cases[] = {
      {StreamName(journal[1]), true},
      {StreamName(other[1]), false},
      {StreamName(journal[1]) + "x", false},
      {"garbage", false},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    setenv("JOURNAL_STREAM", c.value.c_str(), 1);
    EXPECT_EQ(IsJournalStream(journal[1]), c.journal);
    EXPECT_EQ(std::string(JournalPrefix(journal[1], kJournalError)), c.journal ? "<3>" : "");
  }
  unsetenv("JOURNAL_STREAM");
  EXPECT_FALSE(IsJournalStream(journal[1]));
  if (saved) setenv("JOURNAL_STREAM", restore.c_str(), 1);
  for (int fd : {journal[0], journal[1], other[0], other[1]}) close(fd);
}

}  // namespace
}  // namespace skyrelay::platform::posix
