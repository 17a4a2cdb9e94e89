#include "platform/posix/terminal_display.h"

#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/posix/clock.h"
#include "platform/posix/console_output.h"
#include "platform/posix/terminfo.h"

namespace skyrelay::platform::posix {

struct TerminalDisplay::Session {
  std::unique_ptr<Terminfo> terminfo;
  std::unique_ptr<FdOutput> terminal;
  std::unique_ptr<ConsoleQueue> queue;
  termios saved{};
  bool modesSet = false;
  bool open = false;

  bool unicode = true;  // the locale can show the code page 437 glyphs
  ScreenCells latest{};
  int cursorRow = 1, cursorColumn = 1;
  bool pending = false;  // `latest` is not yet drawn
  TerminalView view;     // what the terminal shows
  bool entered = false;  // the full screen has been entered (its start queued)
  bool enter = true;     // the next update first enters the full screen

  bool suspended = false;  // the full screen is left for a job-control stop
  bool sizeKnown = false;  // no resize since the size was last asked of the terminal

  const TerminalCapabilities& caps() const { return terminfo->capabilities(); }

  // The terminal's modes with ONLCR off: a line feed in a capability only moves down.
  void SetModes() {
    termios modes = saved;
    modes.c_oflag &= ~static_cast<tcflag_t>(ONLCR);
    tcsetattr(STDOUT_FILENO, TCSANOW, &modes);
  }

  // Gives the terminal the end of the full screen and what waits before it, waiting up to
  // `graceNanos` for a slow one.
  void LeaveScreen(int64_t graceNanos) {
    int64_t deadline = MonotonicNow() + graceNanos;
    if (entered) {
      Queue(LeaveFullScreen(caps(), view.rows));
      entered = false;
    }
    queue->Flush();
    while (queue->WantsWritable()) {
      int64_t left = deadline - MonotonicNow();
      if (left <= 0) break;
      pollfd p{terminal->fd(), POLLOUT, 0};
      poll(&p, 1, static_cast<int>(left / 1'000'000) + 1);
      queue->Flush();
    }
  }

  // Queues `bytes` for the terminal, as one update.
  void Queue(const std::string& bytes) {
    if (bytes.empty()) return;
    if (!queue->Add(bytes)) {
      // Too large to queue (never for an 80 x 25 screen): what the terminal shows is unknown
      // now, so the next update clears it and draws everything.
      view.known = false;
      pending = true;
    }
  }

  // Learns the window size from the terminal, once after each resize (SIGWINCH) or continue;
  // the entry's size, or 24 x 80, where the terminal does not say.
  void FollowSize() {
    if (sizeKnown) return;
    sizeKnown = true;
    winsize size{};
    int rows = 0, columns = 0;
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row != 0 && size.ws_col != 0) {
      rows = size.ws_row;
      columns = size.ws_col;
    } else if (view.rows != 0) {
      return;
    } else {
      rows = terminfo->lines() > 0 ? terminfo->lines() : 24;
      columns = terminfo->columns() > 0 ? terminfo->columns() : 80;
    }
    if (rows == view.rows && columns == view.columns) return;
    view.rows = rows;
    view.columns = columns;
    view.known = false;
    pending = true;
  }

  // One update: the start of the full screen when due, then the changed cells.
  void Draw() {
    std::string bytes;
    if (enter) {
      bytes = EnterFullScreen(caps(), view.rows);
      view.known = false;
      enter = false;
      entered = true;
    }
    bytes += RenderUpdate(caps(), unicode, latest, cursorRow, cursorColumn, view);
    pending = false;
    Queue(bytes);
  }
};

std::unique_ptr<TerminalDisplay> TerminalDisplay::Open() {
  auto s = std::make_unique<Session>();
  const char* codeset = nl_langinfo(CODESET);
  s->unicode = codeset && std::strcmp(codeset, "UTF-8") == 0;
  // Unknown, or unable to address the cursor: nothing has reached the terminal.
  s->terminfo = Terminfo::Load(std::getenv("TERM"), STDOUT_FILENO);
  if (!s->terminfo) return nullptr;
  if (tcgetattr(STDOUT_FILENO, &s->saved) == 0) {
    s->modesSet = true;
    s->SetModes();
  }
  s->terminal = std::make_unique<FdOutput>(STDOUT_FILENO);
  s->queue = std::make_unique<ConsoleQueue>(*s->terminal, ConsoleQueue::kDefaultBound,
                                            /*reportLost=*/false);
  s->open = true;
  s->FollowSize();
  return std::unique_ptr<TerminalDisplay>(new TerminalDisplay(std::move(s)));
}

TerminalDisplay::TerminalDisplay(std::unique_ptr<Session> session) : session_(std::move(session)) {}

TerminalDisplay::~TerminalDisplay() { Close(); }

int TerminalDisplay::WriteWaitFd() const {
  const Session& s = *session_;
  return s.queue && s.queue->WantsWritable() ? s.terminal->fd() : -1;
}

void TerminalDisplay::Present(const ScreenCells& cells, int cursorRow, int cursorColumn) {
  Session& s = *session_;
  s.latest = cells;
  s.cursorRow = cursorRow;
  s.cursorColumn = cursorColumn;
  s.pending = true;
}

void TerminalDisplay::Flush() {
  Session& s = *session_;
  if (!s.open || s.suspended) return;
  s.FollowSize();
  s.queue->Flush();
  // A new update only once the terminal has taken the last one.
  if (s.pending && s.queue->empty()) {
    s.Draw();
    s.queue->Flush();
  }
}

void TerminalDisplay::Suspend() {
  Session& s = *session_;
  if (!s.open || s.suspended) return;
  s.LeaveScreen(kCloseGraceNanos);
  if (s.modesSet) tcsetattr(STDOUT_FILENO, TCSANOW, &s.saved);
  s.suspended = true;
}

void TerminalDisplay::Resized() { session_->sizeKnown = false; }

void TerminalDisplay::Continued() {
  Session& s = *session_;
  if (!s.open) return;
  // The shell may have written to the terminal and set its modes meanwhile (also after a
  // stop that gave no warning, SIGSTOP): the modes are set again and every cell redrawn.
  if (s.modesSet) s.SetModes();
  s.sizeKnown = false;
  if (s.suspended) {
    s.enter = true;
    s.suspended = false;
  }
  s.view.known = false;
  s.pending = true;
}

void TerminalDisplay::Close(int64_t graceNanos) {
  Session& s = *session_;
  if (!s.open) return;
  s.open = false;
  if (!s.suspended) s.LeaveScreen(graceNanos);
  if (s.modesSet) tcsetattr(STDOUT_FILENO, TCSANOW, &s.saved);
  s.queue.reset();
  s.terminal.reset();
  s.terminfo.reset();
}

}  // namespace skyrelay::platform::posix
