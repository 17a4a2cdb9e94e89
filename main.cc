// skyrelay: the APRS digipeater as a Linux program. Owns the POSIX platform objects and the
// one Station, runs it, and turns its outcome into stderr lines and the exit status.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/metrics_file.h"
#include "app/station.h"
#include "platform/posix/clock.h"
#include "platform/posix/config_source.h"
#include "platform/posix/events.h"
#include "platform/posix/keyboard.h"
#include "platform/posix/line_display.h"
#include "platform/posix/replaced_file.h"
#include "platform/posix/serial.h"
#include "platform/posix/service_notify.h"
#include "platform/posix/terminal_display.h"
#include "skyrelay_version.h"
#include "util/escape.h"

namespace {

using namespace skyrelay;

constexpr const char* kUsage =
    "Usage: skyrelay [--metrics FILE]\n"
    "APRS digipeater for one or two TNCs on COM1/COM2 (./COM1 or /dev/ttyS0, ./COM2 or\n"
    "/dev/ttyS1). It reads SKYRELAY.INI in the current directory.\n"
    "Full-screen console on a terminal, one log line per console line otherwise.\n"
    "Stop with F10, the command END, or SIGINT/SIGTERM/SIGHUP.\n"
    "  --metrics FILE  keep FILE up to date with the station's counters in the Prometheus\n"
    "                  text format (for node_exporter's textfile collector), every 15 s\n";

constexpr const char* kStrayArguments =
    "skyrelay takes no arguments but --metrics FILE; it reads SKYRELAY.INI in the current "
    "directory\n";

// The options the station runs with.
struct Options {
  std::optional<std::string> metrics;
};

// Reads the options after the program name; nothing when one is not known, lacks its value
// or is given twice.
std::optional<Options> ParseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--metrics" && i + 1 < argc && !options.metrics) {
      options.metrics = argv[++i];
    } else {
      return std::nullopt;
    }
  }
  return options;
}

// How long a slow console reader is given at the stop to take the last lines.
constexpr int64_t kFinalOutputGraceNanos = 250'000'000;

// Opens /dev/null on any of fds 0, 1 and 2 that is closed. Run before anything else opens an
// fd: otherwise the next one opened (the signalfd) becomes stdin, and its signal records are
// read as keys. False when /dev/null cannot be opened.
bool OpenClosedStandardFds() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened < 0) return false;
    if (opened != fd) {  // open takes the lowest free fd, so this is only a safeguard
      if (dup2(opened, fd) != fd) return false;
      close(opened);
    }
  }
  return true;
}

// A stderr line may carry the operator's bytes from SKYRELAY.INI (a value, a name): every
// byte outside printable ASCII is written as \xNN, so none reaches a terminal raw.
using util::Escaped;

// Runs the station to its end and returns its outcome; every platform object, the terminal
// above all, is given back before this returns.
app::Outcome Run(std::unique_ptr<platform::ReplacedFile> metrics) {
  platform::posix::PosixEvents events;
  if (!events.ok()) return {platform::Failure{"Cannot watch for signals", std::strerror(errno)}};
  platform::posix::PosixClock clock;
  platform::posix::PosixConfigSource config;
  platform::posix::PosixSerialPorts serial(events);
  platform::posix::StdinKeyboard keyboard;
  events.Add(&keyboard);
  platform::posix::LineDisplay lines;
  std::unique_ptr<platform::posix::TerminalDisplay> terminal;
  if (isatty(STDOUT_FILENO)) terminal = platform::posix::TerminalDisplay::Open();
  platform::Display& display = terminal ? static_cast<platform::Display&>(*terminal) : lines;
  if (terminal) {
    events.Add(terminal.get());
  } else {
    events.Add(&lines);
  }

  platform::Platform p{clock, display, keyboard, serial, events, config};
  platform::posix::SystemdNotifier notifier;
  p.notifier = &notifier;
  app::Outcome outcome;
  {
    app::Station st(p);
    if (metrics) {
      st.AddSink(std::make_unique<app::MetricsFile>(
          std::move(metrics),
          app::BuildInfo{app::kVersionText, SKYRELAY_PROJECT_VERSION, SKYRELAY_GIT_REVISION}));
    }
    st.Run();
    if (st.outcome()) outcome = *st.outcome();
  }  // the links close here
  if (terminal) {
    terminal->Close(kFinalOutputGraceNanos);
    events.Remove(terminal.get());
  }
  lines.Finish(kFinalOutputGraceNanos);
  keyboard.Restore();
  events.Remove(&keyboard);
  events.Remove(&lines);
  return outcome;
}

}  // namespace

int main(int argc, char** argv) {
  if (!OpenClosedStandardFds()) {
    std::fputs("Cannot open /dev/null for a closed standard input or output\n", stderr);
    return 1;
  }
  if (argc == 2) {
    if (std::strcmp(argv[1], "--help") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (std::strcmp(argv[1], "--version") == 0) {
      // The station's own version text, then the release and the revision it was built from.
      std::printf("skyrelay %s %s%s%s\n", app::kVersionText, SKYRELAY_PROJECT_VERSION,
                  SKYRELAY_GIT_REVISION[0] ? " git " : "", SKYRELAY_GIT_REVISION);
      return 0;
    }
  }
  std::optional<Options> options = ParseOptions(argc, argv);
  if (!options) {
    std::fputs(kStrayArguments, stderr);
    return 2;
  }
  // A metrics path that cannot work is refused before the station starts.
  std::unique_ptr<platform::ReplacedFile> metrics;
  if (options->metrics) {
    platform::posix::PosixReplacedFile::Opened opened =
        platform::posix::PosixReplacedFile::Open(*options->metrics);
    if (opened.failure) {
      std::fprintf(stderr, "%s\n%s\n", Escaped(opened.failure->message).c_str(),
                   Escaped(opened.failure->detail).c_str());
      return 1;
    }
    metrics = std::move(opened.file);
  }
  std::setlocale(LC_ALL, "");
  // A log reader that goes away must not kill the digipeater; writes just fail.
  std::signal(SIGPIPE, SIG_IGN);

  app::Outcome outcome = Run(std::move(metrics));
  if (outcome.failure) {
    std::fprintf(stderr, "%s\n", Escaped(outcome.failure->message).c_str());
    if (!outcome.failure->detail.empty()) {
      std::fprintf(stderr, "%s\n", Escaped(outcome.failure->detail).c_str());
    }
    return 1;
  }
  return 0;
}
