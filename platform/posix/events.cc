#include "platform/posix/events.h"

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <limits>
#include <utility>

#include "platform/posix/clock.h"

namespace skyrelay::platform::posix {

namespace {

// How often a busy station looks at the signalfd: a stop is noticed within this time.
constexpr int64_t kSignalReadIntervalNanos = 5'000'000;
constexpr int64_t kLongestSleepNanos = int64_t{86400} * 1'000'000'000;

// The stop signals; SIGWINCH, which only wakes the wait; the job-control stop and continue;
// SIGUSR1, the request to open the output files again after a log rotation.
sigset_t WatchedSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  sigaddset(&set, SIGWINCH);
  sigaddset(&set, SIGTSTP);
  sigaddset(&set, SIGCONT);
  sigaddset(&set, SIGUSR1);
  return set;
}

}  // namespace

PosixEvents::PosixEvents(int64_t clockWatchNanos) {
  sigset_t set = WatchedSignals();
  if (sigprocmask(SIG_BLOCK, &set, nullptr) != 0) return;
  signalFd_ = signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
  // Without the watch the station still runs; a clock step then shows at its next wake.
  clockFd_ = timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
  if (clockFd_ >= 0) ArmClockWatch(clockWatchNanos);
}

PosixEvents::~PosixEvents() {
  if (signalFd_ >= 0) close(signalFd_);
  if (clockFd_ >= 0) close(clockFd_);
}

void PosixEvents::ArmClockWatch(int64_t nanos) {
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  // An absolute time on the wall clock: only such a timer can be cancelled by a clock set.
  const long fraction = now.tv_nsec + static_cast<long>(nanos % 1'000'000'000);
  const int64_t at = static_cast<int64_t>(now.tv_sec) + nanos / 1'000'000'000 +
                     (fraction >= 1'000'000'000 ? 1 : 0);
  constexpr int64_t kLatest = std::numeric_limits<time_t>::max();  // 2038 with a 32-bit time_t
  itimerspec watch{};
  watch.it_value.tv_sec = static_cast<time_t>(std::min(at, kLatest));
  watch.it_value.tv_nsec = fraction % 1'000'000'000;
  if (timerfd_settime(clockFd_, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &watch, nullptr) !=
      0) {
    close(clockFd_);
    clockFd_ = -1;
  }
}

void PosixEvents::TakeClockWatch() {
  // 8 bytes when the watch ran out, ECANCELED when the clock was set: either way the wait
  // has ended, and the watch is armed again.
  uint64_t expirations;
  if (read(clockFd_, &expirations, sizeof expirations) < 0 && errno == EAGAIN) return;
  ArmClockWatch(kClockWatchNanos);
}

void PosixEvents::Add(WaitSource* source) {
  if (std::find(sources_.begin(), sources_.end(), source) == sources_.end()) {
    sources_.push_back(source);
  }
}

void PosixEvents::Remove(WaitSource* source) {
  sources_.erase(std::remove(sources_.begin(), sources_.end(), source), sources_.end());
}

bool PosixEvents::StopRequested() {
  if (stop_) return true;
  for (WaitSource* source : sources_) {
    if (source->HungUp()) stop_ = true;
  }
  if (stop_) return true;
  int64_t now = MonotonicNow();
  if (now < nextSignalRead_) return false;
  nextSignalRead_ = now + kSignalReadIntervalNanos;
  return TakeSignals();
}

bool PosixEvents::TakeSignals() {
  if (stop_ || signalFd_ < 0) return stop_;
  signalfd_siginfo info;
  ssize_t n;
  while ((n = read(signalFd_, &info, sizeof info)) == static_cast<ssize_t>(sizeof info)) {
    if (info.ssi_signo == SIGWINCH) {
      for (WaitSource* source : sources_) source->Resized();
      woken_ = true;
    } else if (info.ssi_signo == SIGUSR1) {
      reopen_ = true;
    } else if (info.ssi_signo == SIGTSTP) {
      StopForJobControl();
      woken_ = true;
    } else if (info.ssi_signo == SIGCONT) {
      for (WaitSource* source : sources_) source->Continued();
      woken_ = true;
    } else {
      stop_ = true;
    }
  }
  return stop_;
}

bool PosixEvents::TakeReopenRequest() { return std::exchange(reopen_, false); }

void PosixEvents::StopForJobControl() {
  // Last added first, as at the end of a run: the display gives back the modes it found
  // (the keyboard's raw input), then the keyboard the modes from before the station.
  for (auto it = sources_.rbegin(); it != sources_.rend(); ++it) (*it)->Suspend();
  // SIGTSTP again, now let through with its default action: the process stops here (unless
  // its process group is orphaned, where the kernel drops it) and goes on after SIGCONT.
  sigset_t tstp;
  sigemptyset(&tstp);
  sigaddset(&tstp, SIGTSTP);
  signal(SIGTSTP, SIG_DFL);
  sigprocmask(SIG_UNBLOCK, &tstp, nullptr);
  raise(SIGTSTP);
  sigprocmask(SIG_BLOCK, &tstp, nullptr);
  for (WaitSource* source : sources_) source->Continued();
}

void PosixEvents::WaitUntil(int64_t deadlineNanos) {
  // A signal that arrives from here on wakes the poll: the signalfd is read only when the
  // poll reports it (or by the paced look of StopRequested).
  if (StopRequested()) return;
  if (woken_) {
    // A resize came before the wait: the next pass draws the new size first.
    woken_ = false;
    return;
  }
  std::vector<pollfd> fds;
  std::vector<std::pair<WaitSource*, size_t>> polled;  // a source and its read entry in fds
  fds.reserve(2 * sources_.size() + 2);
  if (signalFd_ >= 0) fds.push_back({signalFd_, POLLIN, 0});
  const size_t clockIndex = fds.size();
  if (clockFd_ >= 0) fds.push_back({clockFd_, POLLIN, 0});
  for (WaitSource* source : sources_) {
    if (source->Pending()) return;  // input already in memory: no sleep
    int fd = source->WaitFd();
    if (fd >= 0) {
      polled.emplace_back(source, fds.size());
      fds.push_back({fd, POLLIN, 0});
    }
    int writeFd = source->WriteWaitFd();
    if (writeFd >= 0) fds.push_back({writeFd, POLLOUT, 0});
    deadlineNanos = std::min(deadlineNanos, source->WakeAt());
  }
  int64_t left = deadlineNanos - MonotonicNow();
  if (left <= 0) return;
  // A station with nothing ahead sleeps a day at a time (a 32-bit time_t holds that).
  left = std::min<int64_t>(left, kLongestSleepNanos);
  timespec timeout{static_cast<time_t>(left / 1'000'000'000), static_cast<long>(left % 1'000'000'000)};
  // One sleep; EINTR or an early return only costs one more pass of the loop.
  if (ppoll(fds.data(), fds.size(), &timeout, nullptr) < 0) return;
  for (auto [source, index] : polled) source->Polled(fds[index].revents != 0);
  if (clockFd_ >= 0 && fds[clockIndex].revents != 0) TakeClockWatch();
  if (signalFd_ >= 0) {
    if (fds[0].revents != 0) {
      TakeSignals();
    } else {
      nextSignalRead_ = MonotonicNow() + kSignalReadIntervalNanos;  // the poll looked for us
    }
  }
}

}  // namespace skyrelay::platform::posix
