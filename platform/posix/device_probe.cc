// Compiled for size: this code runs at start-up or now and then, off the path a heard frame takes.
#include "platform/posix/device_probe.h"

#include <grp.h>
#include <limits.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace skyrelay::platform::posix {

namespace {

// Links followed at most, as the kernel does before it gives up with ELOOP.
constexpr int kMaxLinks = 40;

std::string ReadLink(const std::string& path) {
  std::vector<char> buffer(PATH_MAX);
  ssize_t n = readlink(path.c_str(), buffer.data(), buffer.size());
  // readlink cuts a long target without reporting it, so a result that fills the buffer is treated
  // like a failure.
  if (n <= 0 || static_cast<size_t>(n) >= buffer.size()) return {};
  return std::string(buffer.data(), static_cast<size_t>(n));
}

// Where a link's text points, seen from the directory that holds the link.
std::string Resolve(const std::string& link, const std::string& text) {
  if (!text.empty() && text[0] == '/') return text;
  size_t slash = link.rfind('/');
  // For the link /tmp/d/by-id/tnc with the text ../null this gives /tmp/d/by-id/../null; the dots
  // are left for the kernel to resolve.
  return slash == std::string::npos ? text : link.substr(0, slash + 1) + text;
}

std::string UserName(uid_t uid) {
  if (const passwd* pw = getpwuid(uid)) return pw->pw_name;
  return std::to_string(uid);
}

std::string GroupName(gid_t gid) {
  if (const group* gr = getgrgid(gid)) return gr->gr_name;
  return std::to_string(gid);
}

bool HoldsGroup(gid_t gid) {
  // The list from getgroups need not include the effective group, so that one is compared
  // separately.
  if (getegid() == gid) return true;
  int n = getgroups(0, nullptr);
  if (n <= 0) return false;
  std::vector<gid_t> groups(static_cast<size_t>(n));
  n = getgroups(n, groups.data());
  for (int i = 0; i < n; ++i) {
    if (groups[static_cast<size_t>(i)] == gid) return true;
  }
  return false;
}

std::optional<std::string> ReadDriverList() {
  std::FILE* f = std::fopen("/proc/tty/drivers", "re");
  if (!f) return std::nullopt;
  std::string text;
  char buffer[4096];
  size_t n;
  // The size is checked before each append, so the text can pass 1 MiB by less than one buffer.
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0 && text.size() < (1 << 20)) {
    text.append(buffer, n);
  }
  std::fclose(f);
  return text;
}

}  // namespace

namespace {

// The fields of one line, split at blanks and tabs.
std::vector<std::string> Fields(std::string_view line) {
  std::vector<std::string> fields;
  size_t at = 0;
  while (at < line.size()) {
    size_t start = line.find_first_not_of(" \t", at);
    if (start == std::string_view::npos) break;
    size_t end = line.find_first_of(" \t", start);
    if (end == std::string_view::npos) end = line.size();
    fields.emplace_back(line.substr(start, end - start));
    at = end;
  }
  return fields;
}

}  // namespace

// Parsed by hand: string streams would bring the whole of the C++ locale machinery into the
// station's memory at start-up (some 600 kB), for a few lines of text.
std::string TtyDriverType(const std::string& drivers, unsigned major, unsigned minor) {
  std::string_view rest = drivers;
  while (!rest.empty()) {
    size_t newline = rest.find('\n');
    std::string_view line = rest.substr(0, newline);
    rest = newline == std::string_view::npos ? std::string_view() : rest.substr(newline + 1);
    std::vector<std::string> fields = Fields(line);
    if (fields.size() < 5) continue;
    const std::string& majorText = fields[2];
    const std::string& minors = fields[3];
    const std::string& type = fields[4];
    char* end = nullptr;
    unsigned long m = std::strtoul(majorText.c_str(), &end, 10);
    if (*end != '\0' || m != major) continue;
    unsigned long low = std::strtoul(minors.c_str(), &end, 10);
    unsigned long high = low;
    // For "64-111" the first number stops at the dash and the second starts after it; a plain "0"
    // keeps high equal to low.
    if (*end == '-') high = std::strtoul(end + 1, &end, 10);
    if (minor >= low && minor <= high) return type;
  }
  return {};
}

DeviceFacts ProbeDevice(const std::string& path) {
  DeviceFacts facts;
  facts.path = path;
  facts.user = UserName(getuid());
  struct stat st {};
  // lstat looks at the name itself, so a dangling link still counts as present.
  if (lstat(path.c_str(), &st) != 0) return facts;
  facts.present = true;
  std::string current = path;
  // st describes current on each turn, so the loop ends at the first name that is not a link; the
  // limit ends link cycles.
  for (int hops = 0; S_ISLNK(st.st_mode) && hops < kMaxLinks; ++hops) {
    std::string text = ReadLink(current);
    if (text.empty()) break;
    if (hops == 0) {
      facts.link = true;
      facts.linkTarget = text;
    }
    facts.chain.push_back(text);
    current = Resolve(current, text);
    // The text is already in the chain, so a dangling chain ends with the name that is missing.
    if (lstat(current.c_str(), &st) != 0) break;
  }
  // stat follows the links and overwrites st: everything below describes the final file, not the
  // link. On failure kind stays kMissing and device empty.
  if (stat(path.c_str(), &st) != 0) return facts;
  facts.resolves = true;
  // Given a null buffer, realpath allocates the result, which has to be freed here.
  if (char* real = realpath(path.c_str(), nullptr)) {
    facts.device = real;
    std::free(real);
  }
  if (S_ISCHR(st.st_mode)) {
    facts.kind = DeviceKind::kCharacterDevice;
    facts.characterDevice = true;
    // Without a readable list ttyType stays absent, distinct from the empty string for numbers
    // that no driver claims.
    if (std::optional<std::string> drivers = ReadDriverList()) {
      facts.ttyType = TtyDriverType(*drivers, major(st.st_rdev), minor(st.st_rdev));
    }
  } else if (S_ISDIR(st.st_mode)) {
    facts.kind = DeviceKind::kDirectory;
  } else if (S_ISREG(st.st_mode)) {
    facts.kind = DeviceKind::kRegularFile;
  } else {
    facts.kind = DeviceKind::kOther;
  }
  facts.mode = st.st_mode & 07777;
  facts.owner = UserName(st.st_uid);
  facts.group = GroupName(st.st_gid);
  facts.inGroup = HoldsGroup(st.st_gid);
  // access() asks with the real user and group ids: the ones the station runs with.
  if (access(path.c_str(), R_OK | W_OK) != 0) facts.accessError = errno;
  return facts;
}

}  // namespace skyrelay::platform::posix
