#include "platform/posix/config_source.h"

#include <gtest/gtest.h>
#include <locale.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace skyrelay::platform::posix {
namespace {

class ScratchDir {
 public:
  ScratchDir() {
    char name[] = "/tmp/skyrelay-config-XXXXXX";
    if (mkdtemp(name)) path_ = name;
  }
  ~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  void Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(path_ + "/" + name, std::ios::binary) << bytes;
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

struct Case {
  const char* name;
  std::vector<std::string> files;  // each holds its own name as contents
  std::string contents;            // expected; empty when the read fails
  std::string message;             // expected failure message
};

void Check(const Case& c) {
  SCOPED_TRACE(c.name);
  ScratchDir dir;
  ASSERT_FALSE(dir.path().empty());
  for (const std::string& f : c.files) dir.Write(f, f + "\r\n");
  FileResult r = PosixConfigSource(dir.path()).ReadConfiguration();
  if (c.message.empty()) {
    ASSERT_TRUE(r.contents) << r.failure.message << " / " << r.failure.detail;
    EXPECT_EQ(*r.contents, c.contents);
  } else {
    EXPECT_FALSE(r.contents);
    EXPECT_EQ(r.failure.message, c.message);
  }
}

TEST(PosixConfigSource, ExactNameFirstThenTheOneCaseBlindMatch) {
  const Case cases[] = {
      {"exact name", {"SKYRELAY.INI", "skyrelay.ini"}, "SKYRELAY.INI\r\n", ""},
      {"lower case", {"skyrelay.ini"}, "skyrelay.ini\r\n", ""},
      {"mixed case", {"SkyRelay.Ini"}, "SkyRelay.Ini\r\n", ""},
      {"none", {"SKYRELAY.INI.bak", "SKYRELAY.IN"}, "", "File not found"},
      {"two case-blind matches", {"skyrelay.ini", "Skyrelay.ini"}, "", "File not found"},
  };
  for (const Case& c : cases) Check(c);

  ScratchDir dir;
  ASSERT_EQ(mkdir((dir.path() + "/SKYRELAY.INI").c_str(), 0755), 0);
  FileResult r = PosixConfigSource(dir.path()).ReadConfiguration();
  EXPECT_FALSE(r.contents);
  EXPECT_EQ(r.failure.message, "Is a directory");
}

// DOS names are case-blind in ASCII only, whatever the locale: in a Turkish locale the
// C library folds "I" to a dotless i, and "skyrelay.ini" must still be found.
TEST(PosixConfigSource, CaseBlindMatchIgnoresTheLocale) {
  locale_t turkish = newlocale(LC_ALL_MASK, "tr_TR.ISO-8859-9", static_cast<locale_t>(0));
  if (!turkish) GTEST_SKIP() << "locale tr_TR.ISO-8859-9 is not installed";
  locale_t previous = uselocale(turkish);
  Check({"lower case, Turkish locale", {"skyrelay.ini"}, "skyrelay.ini\r\n", ""});
  uselocale(previous);
  freelocale(turkish);
}

}  // namespace
}  // namespace skyrelay::platform::posix
