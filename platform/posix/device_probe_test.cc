#include "platform/posix/device_probe.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace skyrelay::platform::posix {
namespace {

TEST(ProbeDevice, TellsLinksTargetsAndKinds) {
  char pattern[] = "/tmp/device-probe-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  std::ofstream(dir + "/file") << "x";
  ASSERT_EQ(symlink("/dev/null", (dir + "/null").c_str()), 0);
  ASSERT_EQ(symlink((dir + "/gone").c_str(), (dir + "/dangling").c_str()), 0);
  // Two hops, the second written relative to the first link's directory (as udev's
  // /dev/serial/by-id links are).
  ASSERT_EQ(mkdir((dir + "/by-id").c_str(), 0755), 0);
  ASSERT_EQ(symlink("../null", (dir + "/by-id/tnc").c_str()), 0);
  ASSERT_EQ(symlink((dir + "/by-id/tnc").c_str(), (dir + "/COM1").c_str()), 0);

  DeviceFacts null = ProbeDevice(dir + "/null");
  EXPECT_TRUE(null.present && null.link && null.resolves && null.characterDevice);
  EXPECT_EQ(null.linkTarget, "/dev/null");
  EXPECT_EQ(null.chain, (std::vector<std::string>{"/dev/null"}));
  EXPECT_EQ(null.device, "/dev/null");
  EXPECT_EQ(null.accessError, 0);
  // The null device is no terminal line: no tty driver claims its numbers.
  if (access("/proc/tty/drivers", R_OK) == 0) {
    ASSERT_TRUE(null.ttyType);
    EXPECT_EQ(*null.ttyType, "");
    DeviceFacts tty = ProbeDevice("/dev/tty");
    ASSERT_TRUE(tty.ttyType);
    EXPECT_EQ(*tty.ttyType, "system:/dev/tty");
  }

  DeviceFacts chained = ProbeDevice(dir + "/COM1");
  EXPECT_EQ(chained.chain, (std::vector<std::string>{dir + "/by-id/tnc", "../null", "/dev/null"}));
  EXPECT_EQ(chained.device, "/dev/null");
  EXPECT_EQ(chained.kind, DeviceKind::kCharacterDevice);

  DeviceFacts dangling = ProbeDevice(dir + "/dangling");
  EXPECT_TRUE(dangling.present && dangling.link);
  EXPECT_FALSE(dangling.resolves);
  EXPECT_EQ(dangling.linkTarget, dir + "/gone");

  EXPECT_EQ(dangling.chain, (std::vector<std::string>{dir + "/gone"}));

  DeviceFacts file = ProbeDevice(dir + "/file");
  EXPECT_TRUE(file.present && file.resolves);
  EXPECT_FALSE(file.link || file.characterDevice);
  EXPECT_EQ(file.kind, DeviceKind::kRegularFile);
  EXPECT_EQ(ProbeDevice(dir + "/by-id").kind, DeviceKind::kDirectory);

  DeviceFacts missing = ProbeDevice(dir + "/none");
  EXPECT_FALSE(missing.present || missing.resolves);

  // A file this user may not write. As root, which passes every permission check, the probe
  // runs in a child that has given up root for the user nobody.
  ASSERT_EQ(chmod((dir + "/file").c_str(), 0444), 0);
  ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
  if (geteuid() != 0) {
    EXPECT_EQ(ProbeDevice(dir + "/file").accessError, EACCES);
  } else {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
      _exit(ProbeDevice(dir + "/file").accessError == EACCES ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  std::system(("rm -rf " + dir).c_str());
}

}  // namespace
}  // namespace skyrelay::platform::posix
