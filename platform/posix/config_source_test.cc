#include "platform/posix/config_source.h"

#include <gtest/gtest.h>
#include <locale.h>
#include <stdlib.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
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

// A name that is no regular file is refused at once, before anything is read: a FIFO with no
// writer would hold the start for ever, /dev/zero never ends. A symlink to a file is a file.
TEST(PosixConfigSource, OnlyARegularFileIsRead) {
  struct Kind {
    const char* name;
    std::function<bool(const std::string& path)> make;
    std::string message;
    std::string detail;
  };
  const Kind kinds[] = {
      {"FIFO", [](const std::string& p) { return mkfifo(p.c_str(), 0644) == 0; }, "Bad file name",
       "SKYRELAY.INI is a FIFO, not a regular file"},
      {"character device", [](const std::string& p) { return symlink("/dev/zero", p.c_str()) == 0; },
       "Bad file name", "SKYRELAY.INI is a character device, not a regular file"},
      {"socket",
       [](const std::string& p) {
         int fd = socket(AF_UNIX, SOCK_STREAM, 0);
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         std::snprintf(address.sun_path, sizeof address.sun_path, "%s", p.c_str());
         bool bound = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
         close(fd);
         return bound;
       },
       "Bad file name", "SKYRELAY.INI is a socket, not a regular file"},
      {"symlink to a regular file",
       [](const std::string& p) {
         std::ofstream(p + ".real", std::ios::binary) << "MYCALL N0CALL\r\n";
         return symlink((p + ".real").c_str(), p.c_str()) == 0;
       },
       "", ""},
  };
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.name);
    ScratchDir dir;
    ASSERT_TRUE(k.make(dir.path() + "/SKYRELAY.INI"));
    FileResult r = PosixConfigSource(dir.path()).ReadConfiguration();
    if (k.message.empty()) {
      ASSERT_TRUE(r.contents) << r.failure.message;
      EXPECT_EQ(*r.contents, "MYCALL N0CALL\r\n");
    } else {
      EXPECT_FALSE(r.contents);
      EXPECT_EQ(r.failure.message, k.message);
      EXPECT_EQ(r.failure.detail, k.detail);
    }
  }
}

// A Turkish locale, where the C library folds "I" to a dotless i. Built with localedef into
// `dir` when the system has none installed; null when neither works.
locale_t TurkishLocale(const std::string& dir) {
  const char* name = "tr_TR.ISO-8859-9";
  if (locale_t installed = newlocale(LC_ALL_MASK, name, static_cast<locale_t>(0))) {
    return installed;
  }
  std::string command = "localedef -i tr_TR -f ISO-8859-9 '" + dir + "/" + name +
                        "' >/dev/null 2>&1";
  if (std::system(command.c_str()) == -1) return static_cast<locale_t>(0);
  setenv("LOCPATH", dir.c_str(), 1);
  return newlocale(LC_ALL_MASK, name, static_cast<locale_t>(0));
}

// DOS names are case-blind in ASCII only, whatever the locale: in a Turkish locale
// "skyrelay.ini" must still be found. Runs in a child process, so LOCPATH and the locale
// (whose loading the C library never frees) stay out of the test binary.
TEST(PosixConfigSource, CaseBlindMatchIgnoresTheLocale) {
  ScratchDir locales, config;
  ASSERT_FALSE(locales.path().empty() || config.path().empty());
  config.Write("skyrelay.ini", "skyrelay.ini\r\n");
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    locale_t turkish = TurkishLocale(locales.path());
    if (!turkish) _exit(2);
    uselocale(turkish);
    if (strcasecmp("SKYRELAY.INI", "skyrelay.ini") == 0) _exit(3);  // locale folds like ASCII
    FileResult r = PosixConfigSource(config.path()).ReadConfiguration();
    _exit(r.contents && *r.contents == "skyrelay.ini\r\n" ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 2) GTEST_SKIP() << "no tr_TR.ISO-8859-9 locale and no localedef";
  if (WEXITSTATUS(status) == 3) GTEST_SKIP() << "this C library folds I like ASCII in tr_TR";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "skyrelay.ini not found under a Turkish locale";
}

}  // namespace
}  // namespace skyrelay::platform::posix
