// skyrelay-check: judges SKYRELAY.INI in the current directory the way the station reads it,
// or, with --try, answers what the station so configured would do with given frames. Owns
// the POSIX pieces (the configuration file, the device probe) and the exit status.
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <optional>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/posix/config_source.h"
#include "platform/posix/device_probe.h"
#include "platform/posix/journal.h"
#include "platform/posix/serial.h"
#include "platform/posix/tcp_link.h"
#include "tools/check/diagnosis.h"
#include "tools/check/dry_run.h"
#include "util/escape.h"
#include "skyrelay_version.h"

namespace {

using namespace skyrelay;

constexpr const char* kUsage =
    "Usage: skyrelay-check [--quiet] [DIR | FILE]\n"
    "       skyrelay-check [DIR | FILE] --try 'SRC>DEST,PATH:info' ...\n"
    "       skyrelay-check [DIR | FILE] --try-file FRAMES   (FRAMES - for standard input)\n"
    "Checks SKYRELAY.INI as the station reads it: the one in DIR (the station's working\n"
    "directory, with its COM1 and COM2 links), or FILE, or the one in the current directory.\n"
    "One line per problem with its fix, errors (exit status 1) and warnings (exit status 0).\n"
    "--quiet prints the errors only. --try shows what the station configured by it would\n"
    "send for each frame in TNC2 monitor text (one a line in FRAMES), on which ports and\n"
    "sub-ports, or why not, and for an iGate whether it gates it to APRS-IS; a frame\n"
    "'IS SRC>DEST,PATH:info' is a packet from the APRS-IS server, judged for RF. No serial\n"
    "port is opened.\n";

int Usage(const std::string& problem) {
  std::fprintf(stderr, "skyrelay-check: %s\n%s", problem.c_str(), kUsage);
  return 2;
}

int RunCheck(const platform::FileResult& file, bool quiet) {
  check::CheckInput input{file.contents, file.failure, platform::posix::ComDevicePath,
                          platform::posix::ProbeDevice, [](const std::string& target) {
                            return platform::posix::ProbeTcpServer(target);
                          }};
  input.probeInternet = !quiet;
  std::vector<check::Finding> findings = check::CheckConfiguration(input);
  // Under the journal each error is stored at priority err and each warning at warning.
  const char* error = platform::posix::JournalPrefix(STDOUT_FILENO, platform::posix::kJournalError);
  const char* warning =
      platform::posix::JournalPrefix(STDOUT_FILENO, platform::posix::kJournalWarning);
  int errors = 0, warnings = 0;
  for (const check::Finding& f : findings) {
    const bool isError = f.severity == check::Severity::kError;
    if (isError) ++errors;
    if (f.severity == check::Severity::kWarning) ++warnings;  // a note counts as neither
    if (quiet && !isError) continue;
    const char* priority = isError ? error : f.severity == check::Severity::kWarning ? warning : "";
    std::printf("%s%s\n", priority, check::FindingLine(f).c_str());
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

int RunTry(const platform::FileResult& file, const std::vector<std::string>& frames) {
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
  // The station's own beacons first: what it would send of itself, and when.
  const std::vector<Bytes> beacons = run.Beacons();
  for (const Bytes& line : beacons) std::printf("%s\n", util::Escaped(line).c_str());
  for (size_t i = 0; i < frames.size(); ++i) {
    if (i > 0 || !beacons.empty()) std::printf("\n");
    std::printf("try: %s\n", util::Escaped(frames[i]).c_str());
    std::vector<Bytes> lines = run.Try(frames[i]);
    // The empty line the console writes before each frame heard only spaces the log.
    if (!lines.empty() && lines.front().empty()) lines.erase(lines.begin());
    for (const Bytes& line : lines) {
      if (line.rfind("=> not monitor text", 0) == 0 ||
          line.rfind("=> not a packet from APRS-IS", 0) == 0) {
        status = 1;
      }
      std::printf("%s\n", util::Escaped(line).c_str());
    }
  }
  return status;
}

// Reads the frames of --try-file: a file, or standard input for "-"; nullopt when unreadable.
std::optional<std::string> ReadFrames(const std::string& name) {
  if (name == "-") {
    return std::string(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
  }
  std::ifstream in(name, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "skyrelay-check: cannot read %s: %s\n", util::Escaped(name).c_str(),
                 std::strerror(errno));
    return std::nullopt;
  }
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

int main(int argc, char** argv) {
  platform::posix::PrefixStderrLines(platform::posix::kJournalError);
  std::vector<std::string> args(argv + 1, argv + argc);
  bool quiet = false;
  std::optional<std::string> config;
  std::optional<std::vector<std::string>> tries;
  std::optional<std::string> tryFile;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      std::printf("%s", kUsage);
      return 0;
    }
    if (a == "--version") {
      std::printf("skyrelay-check %s%s%s\n", SKYRELAY_PROJECT_VERSION,
                  SKYRELAY_GIT_REVISION[0] ? " git " : "", SKYRELAY_GIT_REVISION);
      return 0;
    }
    if (a == "--quiet" || a == "-q") {
      quiet = true;
    } else if (a == "--try") {
      // Every argument after --try is a frame.
      tries.emplace(args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
      if (tries->empty()) return Usage("--try needs at least one frame");
      break;
    } else if (a == "--try-file") {
      if (i + 1 >= args.size()) return Usage("--try-file needs one FILE (- for standard input)");
      tryFile = args[++i];
    } else if (!a.empty() && a[0] != '-' && !config) {
      config = a;
    } else {
      return Usage("unknown argument " + util::Escaped(a));
    }
  }
  if ((tries || tryFile) && quiet) return Usage("--quiet goes with the check, not with --try");
  if (tries && tryFile) return Usage("--try and --try-file do not go together");
  if (tryFile) {
    // Read before entering the configuration's directory: FRAMES is named from here.
    std::optional<std::string> text = ReadFrames(*tryFile);
    if (!text) return 2;
    tries = FramesOf(*text);
    if (tries->empty()) return Usage("no frame in the file");
  }
  platform::posix::PosixConfigSource source =
      platform::posix::ConfigSourceFor(config.value_or(""));
  const platform::FileResult file = source.ReadConfiguration();
  // Then into the station's working directory: where ./COM1 and ./COM2 are looked for, as the
  // station started there would.
  if (source.directory() != "." && chdir(source.directory().c_str()) != 0) {
    std::fprintf(stderr, "skyrelay-check: cannot enter %s: %s\n",
                 util::Escaped(source.directory()).c_str(), std::strerror(errno));
    return 2;
  }
  return tries ? RunTry(file, *tries) : RunCheck(file, quiet);
}
