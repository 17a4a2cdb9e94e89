// Compiled for size: this code runs at start-up or now and then, off the path a heard frame takes.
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
#include <string>
#include <string_view>
#include <vector>

#include "app/event_log.h"
#include "app/metrics_file.h"
#include "app/station.h"
#include "platform/posix/append_file.h"
#include "platform/posix/clock.h"
#include "platform/posix/config_source.h"
#include "platform/posix/events.h"
#include "platform/posix/file_checks.h"
#include "platform/posix/journal.h"
#include "platform/posix/keyboard.h"
#include "platform/posix/line_display.h"
#include "platform/posix/replaced_file.h"
#include "platform/posix/serial.h"
#include "platform/posix/service_notify.h"
#include "platform/posix/stderr_warnings.h"
#include "platform/posix/terminal_display.h"
#include "skyrelay_version.h"
#include "util/escape.h"
#include "util/failure_text.h"

namespace {

using namespace skyrelay;

constexpr const char* kUsage =
    "Usage: skyrelay [--events FILE] [--metrics FILE]\n"
    "APRS digipeater for one or two TNCs on COM1/COM2 (./COM1 or /dev/ttyS0, ./COM2 or\n"
    "/dev/ttyS1). It reads SKYRELAY.INI in the current directory.\n"
    "Full-screen console on a terminal, one log line per console line otherwise.\n"
    "  --events FILE   append every event as a line of JSON (skyrelay-events(5));\n"
    "                  SIGUSR1 opens FILE again after a rotation\n"
    "  --metrics FILE  keep FILE up to date with the station's counters in the Prometheus\n"
    "                  text format (node_exporter's textfile collector), every 15 s\n"
    "Stop with F10, the command END, or SIGINT/SIGTERM/SIGHUP.\n";

constexpr const char* kStrayArgument =
    "skyrelay takes no arguments but its options (skyrelay --help); it reads SKYRELAY.INI in "
    "the current directory\n";

// The options, each naming a file the station writes besides its console.
struct Options {
  std::string events;   // --events FILE
  std::string metrics;  // --metrics FILE
};

// One option taking a file: its name and where its value goes.
struct FileOption {
  const char* name;
  std::string Options::*value;
};
constexpr FileOption kFileOptions[] = {
    {"--events", &Options::events},
    {"--metrics", &Options::metrics},
};

// The options from the arguments; nothing when an argument is not one of them, an option
// lacks its FILE or comes twice.
std::optional<Options> ParseOptions(const std::vector<std::string>& args) {
  Options options;
  for (size_t i = 0; i < args.size(); ++i) {
    const FileOption* found = nullptr;
    for (const FileOption& option : kFileOptions) {
      if (args[i] == option.name) found = &option;
    }
    if (!found || i + 1 >= args.size() || args[i + 1].empty()) return std::nullopt;
    std::string& value = options.*(found->value);
    if (!value.empty()) return std::nullopt;
    value = args[++i];
  }
  return options;
}

// The build's release and revision, "1.0.0 git 1a2b3c4".
std::string ReleaseText() {
  std::string release = SKYRELAY_PROJECT_VERSION;
  if (SKYRELAY_GIT_REVISION[0]) release += std::string(" git ") + SKYRELAY_GIT_REVISION;
  return release;
}

// How long a slow console reader is given at the stop to take the last lines.
constexpr int64_t kFinalOutputGraceNanos = 250'000'000;
// Start-up writes its lines in one burst (a long SKYRELAY.INI echoes every line) before the
// main loop first writes them out: a log reader that keeps up gets them all. One that takes
// nothing for a second, or has not caught up after five seconds of waiting in all, loses
// the rest as any stalled reader does, so it never holds the station from starting.
constexpr int64_t kStartUpStallNanos = 1'000'000'000;
constexpr int64_t kStartUpHoldNanos = 5'000'000'000;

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
// byte outside printable ASCII is written as \xNN, so none reaches a terminal raw, and a line
// stays short whatever the file holds (the values in it are cut already; this bounds the rest).
constexpr size_t kMaxFailureLineBytes = 1024;
std::string Escaped(std::string_view text) {
  return util::EscapedExcerpt(text, kMaxFailureLineBytes);
}

// Runs the station to its end and returns its outcome; every platform object, the terminal
// above all, is given back before this returns.
app::Outcome Run(const Options& options) {
  platform::posix::PosixEvents events;
  if (!events.ok()) return {platform::Failure{text::kCannotWatchSignals, std::strerror(errno)}};
  // The files besides the console are opened first: one that cannot be ends the run before
  // the terminal is taken over. Both on one file, the metrics would replace the log every
  // 15 s: refused before either is opened (and so made).
  if (std::optional<platform::Failure> failure =
          platform::posix::OneFileForEventsAndMetrics(options.events, options.metrics)) {
    return {std::move(failure)};
  }
  std::unique_ptr<platform::posix::PosixAppendFile> eventFile;
  if (!options.events.empty()) {
    platform::posix::PosixAppendFile::Opened opened =
        platform::posix::PosixAppendFile::Open(options.events);
    if (opened.failure) return {std::move(opened.failure)};
    eventFile = std::move(opened.file);
  }
  std::unique_ptr<platform::posix::PosixReplacedFile> metricsFile;
  if (!options.metrics.empty()) {
    platform::posix::PosixReplacedFile::Opened opened =
        platform::posix::PosixReplacedFile::Open(options.metrics);
    if (opened.failure) return {std::move(opened.failure)};
    metricsFile = std::move(opened.file);
  }
  platform::posix::PosixClock clock;
  platform::posix::PosixConfigSource config;
  platform::posix::PosixSerialPorts serial(events);
  platform::posix::StdinKeyboard keyboard;
  events.Add(&keyboard);
  platform::posix::LineDisplay lines;
  std::unique_ptr<platform::posix::TerminalDisplay> terminal;
  if (isatty(STDOUT_FILENO)) {
    // The locale only matters to the full screen (whether the terminal takes UTF-8); line
    // mode writes UTF-8 of its own and leaves the locale files unloaded.
    std::setlocale(LC_ALL, "");
    terminal = platform::posix::TerminalDisplay::Open();
  }
  platform::Display& display = terminal ? static_cast<platform::Display&>(*terminal) : lines;
  if (terminal) {
    events.Add(terminal.get());
  } else {
    events.Add(&lines);
    lines.HoldStartUpLines(kStartUpStallNanos, kStartUpHoldNanos);
  }

  platform::Platform p{clock, display, keyboard, serial, events, config};
  platform::posix::SystemdNotifier notifier;
  p.notifier = &notifier;
  platform::posix::StderrWarnings warnings;
  if (terminal && isatty(STDERR_FILENO)) warnings.Hold();
  p.warnings = &warnings;
  app::Outcome outcome;
  {
    app::Station st(p);
    st.SetRelease(SKYRELAY_PROJECT_VERSION);
    if (eventFile) st.AddSink(std::make_unique<app::EventLog>(std::move(eventFile), ReleaseText()));
    if (metricsFile) {
      st.AddSink(std::make_unique<app::MetricsFile>(
          std::move(metricsFile),
          app::BuildInfo{app::kVersionText, SKYRELAY_PROJECT_VERSION, SKYRELAY_GIT_REVISION}));
    }
    st.Run();
    if (st.outcome()) outcome = *st.outcome();
  }  // the links close here
  if (terminal) {
    terminal->Close(kFinalOutputGraceNanos);
    events.Remove(terminal.get());
  }
  warnings.Release();
  lines.Finish(kFinalOutputGraceNanos);
  keyboard.Restore();
  events.Remove(&keyboard);
  events.Remove(&lines);
  return outcome;
}

}  // namespace

int main(int argc, char** argv) {
  // Every stderr line of the station reports a failure: "<3>" in front of each under the
  // journal, so journalctl -p err finds a hang-up.
  platform::posix::PrefixStderrLines(platform::posix::kJournalError);
  if (!OpenClosedStandardFds()) {
    std::fprintf(stderr, "%s\n", text::kCannotOpenDevNull);
    return 1;
  }
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    // The station's own version text, then the release and the revision it was built from.
    std::printf("skyrelay %s %s\n", app::kVersionText, ReleaseText().c_str());
    return 0;
  }
  std::optional<Options> options = ParseOptions(std::vector<std::string>(argv + 1, argv + argc));
  if (!options) {
    std::fputs(kStrayArgument, stderr);
    return 2;
  }
  // A log reader that goes away must not kill the digipeater; writes just fail.
  std::signal(SIGPIPE, SIG_IGN);

  app::Outcome outcome = Run(*options);
  if (outcome.failure) {
    std::fprintf(stderr, "%s\n", Escaped(outcome.failure->message).c_str());
    if (!outcome.failure->detail.empty()) {
      std::fprintf(stderr, "%s\n", Escaped(outcome.failure->detail).c_str());
    }
    return 1;
  }
  return 0;
}
