#include "platform/posix/terminal_display.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>

#include "platform/posix/clock.h"
#include "platform/posix/console_output.h"
#include "util/cp437.h"

#define NCURSES_WIDECHAR 1
#include <curses.h>

namespace skyrelay::platform::posix {

namespace {

constexpr uint8_t kBlank = 0x20;
constexpr int kLogRows = kScreenRows - 1;

// What a cell shows: its glyph, or in a locale without Unicode the ASCII byte or '?'.
wchar_t CellGlyph(uint8_t byte, bool unicode) {
  if (unicode) return static_cast<wchar_t>(util::Cp437Glyph(byte));
  if (byte == 0) return L' ';
  return byte >= 0x20 && byte < 0x7F ? static_cast<wchar_t>(byte) : L'?';
}

bool Capable(const char* name) {
  const char* value = tigetstr(name);
  return value != nullptr && value != reinterpret_cast<const char*>(-1) && *value != '\0';
}

bool RowIsBlank(const ScreenCells& cells, int row) {
  auto start = cells.begin() + (row - 1) * kScreenColumns;
  return std::all_of(start, start + kScreenColumns, [](uint8_t c) { return c == kBlank; });
}

}  // namespace

std::vector<int> VisibleRows(const ScreenCells& cells, int cursorRow, int terminalRows) {
  std::vector<int> rows(static_cast<size_t>(std::max(terminalRows, 0)), 0);
  if (terminalRows >= kScreenRows) {
    for (int r = 0; r < kScreenRows; ++r) rows[static_cast<size_t>(r)] = r + 1;
    return rows;
  }
  if (terminalRows <= 0) return rows;
  rows.back() = kScreenRows;
  int newest = cursorRow <= kLogRows ? cursorRow : 1;
  for (int r = kLogRows; r > newest; --r) {
    if (!RowIsBlank(cells, r)) {
      newest = r;
      break;
    }
  }
  int logShown = terminalRows - 1;
  int bottom = std::clamp(newest, std::min(logShown, kLogRows), kLogRows);
  for (int t = 0; t < logShown; ++t) rows[static_cast<size_t>(t)] = bottom - logShown + 1 + t;
  return rows;
}

struct TerminalDisplay::Session {
  SCREEN* screen = nullptr;
  FILE* cursesOut = nullptr;  // the pipe curses writes into
  int cursesIn = -1;          // its other end, read after every update
  std::unique_ptr<FdOutput> terminal;
  std::unique_ptr<ConsoleQueue> queue;
  termios saved{};
  bool modesSet = false;

  bool unicode = true;  // the locale can show the code page 437 glyphs
  int rows = 0, columns = 0;
  ScreenCells latest{};
  int cursorRow = 1, cursorColumn = 1;
  bool pending = false;  // `latest` is not yet drawn
  bool drawn = false;    // `shown` holds what each terminal cell shows
  std::vector<uint8_t> shown;

  bool suspended = false;  // the full screen is left for a job-control stop
  bool sizeKnown = false;  // no resize since the size was last asked of the terminal

  // Leaves curses and gives the terminal its last bytes, waiting up to `graceNanos` for a
  // slow one.
  void LeaveScreen(int64_t graceNanos) {
    int64_t deadline = MonotonicNow() + graceNanos;
    endwin();
    Collect();
    queue->Flush();
    while (queue->WantsWritable()) {
      int64_t left = deadline - MonotonicNow();
      if (left <= 0) break;
      pollfd p{terminal->fd(), POLLOUT, 0};
      poll(&p, 1, static_cast<int>(left / 1'000'000) + 1);
      queue->Flush();
    }
  }

  // Takes what curses wrote into the pipe and queues it for the terminal, as one update.
  // A read that does not fill the buffer has taken everything in the pipe.
  void Collect() {
    std::string bytes;
    char buffer[16384];
    ssize_t n;
    while ((n = read(cursesIn, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)) {
      if (n < 0) continue;
      bytes.append(buffer, static_cast<size_t>(n));
      if (static_cast<size_t>(n) < sizeof buffer) break;
    }
    if (bytes.empty()) return;
    if (!queue->Add(bytes)) {
      // Too large to queue (never for an 80 x 25 screen): what the terminal shows is unknown
      // now, so the next update clears it and draws everything.
      clearok(curscr, TRUE);
      drawn = false;
      pending = true;
    }
  }

  // Learns a new window size from the terminal itself (curses writes to a pipe and cannot),
  // once after each resize (SIGWINCH) or continue.
  void FollowSize() {
    if (sizeKnown) return;
    sizeKnown = true;
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0 ||
        (size.ws_row == rows && size.ws_col == columns)) {
      return;
    }
    resize_term(size.ws_row, size.ws_col);
    getmaxyx(stdscr, rows, columns);
    clearok(curscr, TRUE);
    drawn = false;
    pending = true;
  }

  void Draw() {
    std::vector<int> visible = VisibleRows(latest, cursorRow, rows);
    int shownRows = std::min(rows, kScreenRows);
    int shownColumns = std::min(columns, kScreenColumns);
    shown.resize(static_cast<size_t>(kScreenRows * kScreenColumns), 0);
    int cursorLine = -1;
    for (int t = 0; t < shownRows; ++t) {
      int row = visible[static_cast<size_t>(t)];
      if (row == cursorRow) cursorLine = t;
      for (int column = 0; column < shownColumns; ++column) {
        uint8_t cell = latest[static_cast<size_t>((row - 1) * kScreenColumns + column)];
        size_t at = static_cast<size_t>(t * kScreenColumns + column);
        if (drawn && shown[at] == cell) continue;
        shown[at] = cell;
        wchar_t glyph[2] = {CellGlyph(cell, unicode), L'\0'};
        cchar_t drawnCell;
        setcchar(&drawnCell, glyph, A_NORMAL, 0, nullptr);
        mvadd_wch(t, column, &drawnCell);  // the bottom-right cell reports ERR but is drawn
      }
    }
    drawn = true;
    if (cursorLine < 0) cursorLine = shownRows - 1;
    move(std::max(cursorLine, 0), std::clamp(cursorColumn - 1, 0, std::max(columns - 1, 0)));
    refresh();
    pending = false;
    Collect();
  }
};

std::unique_ptr<TerminalDisplay> TerminalDisplay::Open() {
  auto s = std::make_unique<Session>();
  const char* codeset = nl_langinfo(CODESET);
  s->unicode = codeset && std::strcmp(codeset, "UTF-8") == 0;
  const char* term = std::getenv("TERM");
  if (!term || !*term) return nullptr;
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return nullptr;
  // Room for several full updates: curses must never find the pipe full (it would wait).
  fcntl(pipeFds[1], F_SETPIPE_SZ, 1 << 20);
  fcntl(pipeFds[0], F_SETFL, O_NONBLOCK);
  s->cursesIn = pipeFds[0];
  s->cursesOut = fdopen(pipeFds[1], "w");
  if (!s->cursesOut) {
    close(pipeFds[0]);
    close(pipeFds[1]);
    return nullptr;
  }
  // curses is kept away from SIGTSTP, which the signalfd of PosixEvents takes: finding it at
  // its default, curses would set it to SIG_IGN and back around every update (two system
  // calls per update, and a stop request arriving meanwhile lost). A handler of our own, never
  // run while the signal is blocked, makes curses leave it alone.
  struct sigaction tstp{};
  if (sigaction(SIGTSTP, nullptr, &tstp) == 0 && tstp.sa_handler == SIG_DFL) {
    struct sigaction ours{};
    ours.sa_handler = [](int) {};
    sigemptyset(&ours.sa_mask);
    sigaction(SIGTSTP, &ours, nullptr);
  }
  s->screen = newterm(term, s->cursesOut, stdin);
  if (!s->screen || !Capable("cup")) {
    // Unknown, or unable to address the cursor: nothing has reached the terminal.
    if (s->screen) delscreen(s->screen);
    std::fclose(s->cursesOut);
    close(s->cursesIn);
    return nullptr;
  }
  set_term(s->screen);
  // Input is read by the keyboard, not by curses; curses only draws, and never looks at the
  // keyboard for typed-ahead keys in the middle of an update.
  typeahead(-1);
  nonl();
  leaveok(stdscr, FALSE);
  scrollok(stdscr, FALSE);
  // curses would set these modes on its own terminal, the pipe: set them on the real one.
  // Without ONLCR a line feed only moves down, as curses expects.
  if (tcgetattr(STDOUT_FILENO, &s->saved) == 0) {
    termios modes = s->saved;
    modes.c_oflag &= ~static_cast<tcflag_t>(ONLCR);
    s->modesSet = tcsetattr(STDOUT_FILENO, TCSANOW, &modes) == 0;
  }
  s->terminal = std::make_unique<FdOutput>(STDOUT_FILENO);
  s->queue = std::make_unique<ConsoleQueue>(*s->terminal, ConsoleQueue::kDefaultBound,
                                            /*reportLost=*/false);
  s->FollowSize();
  s->Collect();  // curses's start (the alternate screen, the cleared screen)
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
  if (!s.screen) return;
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
  if (!s.screen || s.suspended) return;
  s.LeaveScreen(kCloseGraceNanos);
  if (s.modesSet) tcsetattr(STDOUT_FILENO, TCSANOW, &s.saved);
  s.suspended = true;
}

void TerminalDisplay::Resized() { session_->sizeKnown = false; }

void TerminalDisplay::Continued() {
  Session& s = *session_;
  if (!s.screen) return;
  // The shell may have written to the terminal and set its modes meanwhile (also after a
  // stop that gave no warning, SIGSTOP): the modes are set again and every cell redrawn.
  if (s.modesSet) {
    termios modes = s.saved;
    modes.c_oflag &= ~static_cast<tcflag_t>(ONLCR);
    tcsetattr(STDOUT_FILENO, TCSANOW, &modes);
  }
  s.sizeKnown = false;
  if (s.suspended) {
    reset_prog_mode();
    s.suspended = false;
  }
  clearok(curscr, TRUE);
  s.drawn = false;
  s.pending = true;
}

void TerminalDisplay::Close(int64_t graceNanos) {
  Session& s = *session_;
  if (!s.screen) return;
  if (!s.suspended) s.LeaveScreen(graceNanos);
  delscreen(s.screen);
  s.screen = nullptr;
  std::fclose(s.cursesOut);
  close(s.cursesIn);
  if (s.modesSet) tcsetattr(STDOUT_FILENO, TCSANOW, &s.saved);
  s.queue.reset();
  s.terminal.reset();
}

}  // namespace skyrelay::platform::posix
