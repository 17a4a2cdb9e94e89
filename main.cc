// skyrelay: the APRS digipeater as a Linux program. Owns the POSIX platform objects and the
// one Station, runs it, and turns its outcome into stderr lines and the exit status.
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <unistd.h>

#include "control/main_loop.h"
#include "control/station.h"
#include "platform/posix/clock.h"
#include "platform/posix/config_source.h"
#include "platform/posix/events.h"
#include "platform/posix/keyboard.h"
#include "platform/posix/line_display.h"
#include "platform/posix/serial.h"
#include "platform/posix/service_notify.h"
#include "platform/posix/terminal_display.h"
#include "skyrelay_version.h"

namespace {

using namespace skyrelay;

constexpr const char* kUsage =
    "Usage: skyrelay\n"
    "APRS digipeater for one or two TNCs on COM1/COM2 (./COM1 or /dev/ttyS0, ./COM2 or\n"
    "/dev/ttyS1). Takes no arguments: it reads SKYRELAY.INI in the current directory.\n"
    "Full-screen console on a terminal, one log line per console line otherwise.\n"
    "Stop with F10, the command END, or SIGINT/SIGTERM/SIGHUP.\n";

// Runs the station to its end and returns its outcome; every platform object, the terminal
// above all, is given back before this returns.
control::Outcome Run() {
  platform::posix::PosixEvents events;
  if (!events.ok()) return {1, platform::Failure{"Cannot watch for signals", std::strerror(errno)}};
  platform::posix::PosixClock clock;
  platform::posix::PosixConfigSource config;
  platform::posix::PosixSerialPorts serial(events);
  platform::posix::StdinKeyboard keyboard;
  events.Add(&keyboard);
  platform::posix::LineDisplay lines;
  std::unique_ptr<platform::posix::TerminalDisplay> terminal;
  if (isatty(STDOUT_FILENO)) terminal = platform::posix::TerminalDisplay::Open();
  platform::Display& display = terminal ? static_cast<platform::Display&>(*terminal) : lines;

  platform::Platform p{clock, display, keyboard, serial, events, config};
  platform::posix::SystemdNotifier notifier;
  p.notifier = &notifier;
  control::Outcome outcome;
  {
    control::Station st(p);
    control::StartStation(st);
    if (st.outcome) outcome = *st.outcome;
  }  // the links close here
  if (terminal) terminal->Close();
  keyboard.Restore();
  events.Remove(&keyboard);
  return outcome;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) {
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
      // The station's own version text, then the release and the revision it was built from.
      std::printf("skyrelay %s %s%s%s\n", control::kVersionText, SKYRELAY_PROJECT_VERSION,
                  SKYRELAY_GIT_REVISION[0] ? " git " : "", SKYRELAY_GIT_REVISION);
      return 0;
    }
    std::fputs("skyrelay takes no arguments; it reads SKYRELAY.INI in the current directory\n",
               stderr);
    return 2;
  }
  std::setlocale(LC_ALL, "");
  // A log reader that goes away must not kill the digipeater; writes just fail.
  std::signal(SIGPIPE, SIG_IGN);

  control::Outcome outcome = Run();
  if (outcome.failure) {
    std::fprintf(stderr, "%s\n", outcome.failure->message.c_str());
    if (!outcome.failure->detail.empty()) {
      std::fprintf(stderr, "%s\n", outcome.failure->detail.c_str());
    }
    return 1;
  }
  return outcome.exitStatus;
}
