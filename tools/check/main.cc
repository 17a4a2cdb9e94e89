// skyrelay-check: judges SKYRELAY.INI in the current directory the way the station reads it,
// or, with --try, answers what the station so configured would do with given frames. Owns
// the POSIX pieces (the configuration file, the device probe) and the exit status.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/posix/config_source.h"
#include "platform/posix/device_probe.h"
#include "platform/posix/serial.h"
#include "platform/posix/tcp_link.h"
#include "tools/check/diagnosis.h"
#include "tools/check/dry_run.h"
#include "util/escape.h"

namespace {

using namespace skyrelay;

constexpr const char* kUsage =
    "Usage: skyrelay-check [--quiet]\n"
    "       skyrelay-check --try 'SRC>DEST,PATH:info' ...\n"
    "       skyrelay-check --try-file FILE   (FILE - for standard input, one frame a line)\n"
    "Checks SKYRELAY.INI in the current directory as the station reads it: one line per\n"
    "problem with its fix, errors (exit status 1) and warnings (exit status 0). --quiet\n"
    "prints the errors only. --try shows what the station configured by it would send for\n"
    "each frame in TNC2 monitor text, on which ports and sub-ports, or why not; no serial\n"
    "port is opened.\n";

int Usage(const char* problem) {
  std::fprintf(stderr, "skyrelay-check: %s\n%s", problem, kUsage);
  return 2;
}

int RunCheck(bool quiet) {
  platform::posix::PosixConfigSource source;
  platform::FileResult file = source.ReadConfiguration();
  check::CheckInput input{file.contents, file.failure, platform::posix::ComDevicePath,
                          platform::posix::ProbeDevice, [](const std::string& target) {
                            return platform::posix::ProbeTcpServer(target);
                          }};
  std::vector<check::Finding> findings = check::CheckConfiguration(input);
  int errors = 0, warnings = 0;
  for (const check::Finding& f : findings) {
    if (f.severity == check::Severity::kError) ++errors;
    if (f.severity == check::Severity::kWarning) ++warnings;
    if (quiet && f.severity != check::Severity::kError) continue;
    std::printf("%s\n", check::FindingLine(f).c_str());
  }
  if (!quiet) {
    std::printf("skyrelay-check: %d error%s, %d warning%s\n", errors, errors == 1 ? "" : "s",
                warnings, warnings == 1 ? "" : "s");
  }
  return errors > 0 ? 1 : 0;
}

// One frame a line; an LF or CR LF ends a line, empty lines are passed over.
std::vector<std::string> FramesOf(const std::string& text) {
  std::vector<std::string> frames;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    std::string line =
        text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) frames.push_back(line);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return frames;
}

int RunTry(const std::vector<std::string>& frames) {
  platform::posix::PosixConfigSource source;
  platform::FileResult file = source.ReadConfiguration();
  if (!file.contents) {
    std::printf("error: %s (%s): the station stops at start-up\n",
                util::Escaped(file.failure.message).c_str(),
                util::Escaped(file.failure.detail).c_str());
    return 1;
  }
  check::DryRun run(*file.contents, [](int com) {
    platform::posix::DeviceFacts facts =
        platform::posix::ProbeDevice(platform::posix::ComDevicePath(com));
    return facts.link ? facts.linkTarget : std::string();
  });
  if (run.failure()) {
    std::printf("error: %s: the station stops at start-up (run skyrelay-check for the fix)\n",
                util::Escaped(*run.failure()).c_str());
    return 1;
  }
  int status = 0;
  for (size_t i = 0; i < frames.size(); ++i) {
    if (i > 0) std::printf("\n");
    std::printf("try: %s\n", util::Escaped(frames[i]).c_str());
    std::vector<Bytes> lines = run.Try(frames[i]);
    // The empty line the console writes before each frame heard only spaces the log.
    if (!lines.empty() && lines.front().empty()) lines.erase(lines.begin());
    for (const Bytes& line : lines) {
      if (line.rfind("=> not monitor text", 0) == 0) status = 1;
      std::printf("%s\n", util::Escaped(line).c_str());
    }
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return RunCheck(false);
  const std::string& first = args[0];
  if (first == "--help" || first == "-h") {
    std::printf("%s", kUsage);
    return 0;
  }
  if (first == "--quiet" || first == "-q") {
    if (args.size() > 1) return Usage("--quiet takes no further arguments");
    return RunCheck(true);
  }
  if (first == "--try") {
    if (args.size() < 2) return Usage("--try needs at least one frame");
    return RunTry(std::vector<std::string>(args.begin() + 1, args.end()));
  }
  if (first == "--try-file") {
    if (args.size() != 2) return Usage("--try-file needs one FILE (- for standard input)");
    std::string text;
    if (args[1] == "-") {
      text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    } else {
      std::ifstream in(args[1], std::ios::binary);
      if (!in) {
        std::fprintf(stderr, "skyrelay-check: cannot read %s: %s\n", util::Escaped(args[1]).c_str(),
                     std::strerror(errno));
        return 2;
      }
      text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::vector<std::string> frames = FramesOf(text);
    if (frames.empty()) return Usage("no frame in the file");
    return RunTry(frames);
  }
  return Usage(("unknown argument " + util::Escaped(first)).c_str());
}
