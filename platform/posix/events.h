// Waiting and stop requests on Linux: the main loop sleeps in one poll() on the keyboard, the
// open serial links, console output waiting for its reader and a signalfd for SIGINT, SIGTERM
// and SIGHUP, which are blocked so they only ever arrive as a stop request noticed between two
// steps of the station. SIGWINCH comes through the same signalfd and only ends the wait, so a
// resized terminal is drawn again at once. SIGTSTP (kill -TSTP) is taken there too: the
// sources give the terminal back, the process stops as SIGTSTP stops it, and once continued
// the sources take the terminal again (SIGCONT after any other stop redraws as well). SIGUSR1
// asks for the output files to be reopened. A timerfd set to be cancelled when the wall clock
// is set (NTP stepping a Raspberry Pi's clock after boot, an operator's `date -s`) ends the
// wait too: the station's sleep until its next identification was reckoned on the old clock.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/events.h"

namespace skyrelay::platform::posix {

// Something the wait watches: an fd to poll for input, an fd to poll for room to write, and
// input already taken in but not yet handed out (then the wait must not sleep).
class WaitSource {
 public:
  virtual ~WaitSource() = default;
  // The fd to poll for POLLIN, or -1 when there is none (closed, or end of input reached).
  virtual int WaitFd() const = 0;
  // The fd to poll for POLLOUT (output waiting for a slow reader), or -1.
  virtual int WriteWaitFd() const { return -1; }
  // True when input is held in memory, so a pass has work without the fd becoming readable.
  virtual bool Pending() const = 0;
  // True once the source's terminal has hung up: the station stops as it does on SIGHUP.
  virtual bool HungUp() const { return false; }
  // After every poll: whether it reported the fd (readable, hung up or in error). A source
  // may skip reading its fd until a poll reports it again.
  virtual void Polled(bool reported) { (void)reported; }
  // The station is about to stop on SIGTSTP: give the terminal back as it was before the
  // station took it (the normal screen, the shell's modes).
  virtual void Suspend() {}
  // The station runs again after a stop (SIGCONT): take the terminal again and redraw.
  virtual void Continued() {}
  // The terminal was resized (SIGWINCH).
  virtual void Resized() {}
  // A monotonic time (nanos) by which the wait must end, for work the source has due then
  // (a reconnect, a time-out); INT64_MAX for none.
  virtual int64_t WakeAt() const { return INT64_MAX; }
};

class PosixEvents : public Events {
 public:
  // A year: how long the wall-clock watch runs before it is set again.
  static constexpr int64_t kClockWatchNanos = int64_t{365} * 86400 * 1'000'000'000;

  // Blocks SIGINT, SIGTERM and SIGHUP and opens the signalfd; ok() false when that failed.
  // `clockWatchNanos`: when the first wall-clock watch runs out by itself (a wake like a
  // clock step); later ones run a year.
  explicit PosixEvents(int64_t clockWatchNanos = kClockWatchNanos);
  ~PosixEvents() override;
  PosixEvents(const PosixEvents&) = delete;
  PosixEvents& operator=(const PosixEvents&) = delete;

  bool ok() const { return signalFd_ >= 0; }
  // Sources are watched from Add until Remove (or this object's end); the caller keeps them.
  void Add(WaitSource* source);
  void Remove(WaitSource* source);

  // Sleeps in ppoll() until a source is readable, writable or pending, a signal arrives, the
  // wall clock is set, or the monotonic clock reaches `deadlineNanos`.
  void WaitUntil(int64_t deadlineNanos) override;
  // Takes any stop signal that has arrived, or a hung-up source; true from the first one on.
  // Asked between every two received bytes, so the signalfd itself is read at most once per
  // few milliseconds; a wait always reads it.
  bool StopRequested() override;
  // True once per SIGUSR1 taken from the signalfd (which the paced looks of StopRequested
  // and every wait read); several before one look count as one.
  bool TakeReopenRequest() override;

 private:
  // Reads the signalfd now.
  bool TakeSignals();
  // SIGTSTP: the sources let go of the terminal, the process stops, the sources take it again.
  void StopForJobControl();
  // Arms the wall-clock watch to run out `nanos` from now on the wall clock, and to be
  // cancelled (its fd readable) as soon as the wall clock is set.
  void ArmClockWatch(int64_t nanos);
  // After a poll reported the watch: takes its news and arms it again.
  void TakeClockWatch();

  int signalFd_ = -1;
  int clockFd_ = -1;  // the wall-clock watch; -1 when the kernel has none
  bool stop_ = false;
  bool woken_ = false;
  bool reopen_ = false;  // a SIGWINCH was taken and no wait has ended for it yet
  int64_t nextSignalRead_ = 0;  // monotonic nanos
  std::vector<WaitSource*> sources_;
};

}  // namespace skyrelay::platform::posix
