// End-to-end harness: runs the real build/skyrelay in a scratch directory with pipes or a
// pseudo-terminal as its console, pseudo-terminals as its COM ports, and reads everything it
// writes with deadlines (never fixed sleeps). Every child is killed and reaped, every fd and
// scratch file removed, when its owner goes out of scope.
#pragma once

#include <sys/types.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace skyrelay::e2e {

// The programs under test: the built ones, or, when SKYRELAY_E2E_PROGRAMS names a directory,
// the programs of the same names in it (wrappers that run the built programs under a tracer,
// keeping their process ids).
std::string BinaryPath();
std::string CheckPath();
std::string ReportPath();
// The station as built, whatever SKYRELAY_E2E_PROGRAMS says (for a test that runs its own
// tracer, which cannot trace what is traced already); its directory is the build directory.
std::string BuiltBinaryPath();
// The source tree, as the build defines it.
std::string SourceDir();

// A fresh directory under $TMPDIR (or /tmp), removed with its contents on destruction.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return path_; }
  // Writes `bytes` (any byte, NUL included) to `name` in the directory; true on success.
  bool WriteFile(const std::string& name, std::string_view bytes) const;
  // SKYRELAY.INI with exactly these bytes.
  bool WriteIni(std::string_view bytes) const { return WriteFile("SKYRELAY.INI", bytes); }
  // Makes `name` in the directory a symbolic link to `target`.
  bool Symlink(const std::string& name, const std::string& target) const;

 private:
  std::string path_;
};

// True when a user who is neither the owner nor in the group of `path` or of the
// directories above it can reach it: every directory on the way searchable by others, the
// file itself readable and executable by them (a script is read by its interpreter).
bool OthersCanRun(const std::string& path);

// A copy of `program` (the built program, or the wrapper that runs it under a tracer) in a
// fresh directory of its own under $TMPDIR (or /tmp) that every user may enter, removed on
// destruction. A test that runs a program as another user runs this copy: the build
// directory of a checkout in a private directory (a home of mode 0700, a mktemp -d) is out of
// that user's reach.
class ProgramCopy {
 public:
  explicit ProgramCopy(const std::string& program);
  ProgramCopy(const ProgramCopy&) = delete;
  ProgramCopy& operator=(const ProgramCopy&) = delete;

  // True when the copy is made and other users can run it.
  bool ok() const { return ok_; }
  const std::string& path() const { return path_; }

 private:
  ScratchDir dir_;
  std::string path_;
  bool ok_ = false;
};

// A pseudo-terminal pair, raw on both sides. The harness keeps the slave open too, so bytes
// written before the station opens it wait in the line, and the station closing it is no
// hang-up; CloseMaster() is the hang-up the station sees as a receive error.
class Pty {
 public:
  Pty();
  ~Pty();
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;

  bool ok() const { return master_ >= 0; }
  int master() const { return master_; }
  const std::string& slaveName() const { return slaveName_; }

  // Writes every byte to the master within `seconds`; true when all went.
  bool Write(std::string_view bytes, double seconds = 5);
  // Reads from the master into received() until `done()` holds or `seconds` pass; returns
  // done().
  bool ReadUntil(const std::function<bool()>& done, double seconds);
  // Reads until received() holds `needle` at or after offset `from`.
  bool ReadUntil(std::string_view needle, double seconds, size_t from = 0);
  // Reads whatever arrives during `seconds`.
  void ReadFor(double seconds);
  // Reads only what is waiting now; false when the master has ended (no slave open: EIO).
  bool DrainWaiting();
  const std::string& received() const { return received_; }
  void ClearReceived() { received_.clear(); }

  void CloseMaster();
  void CloseSlave();
  // Sets the window size seen on the slave side.
  bool SetWindowSize(int rows, int columns);

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string slaveName_;
  std::string received_;
};

// How a child ended; `finished` false when the wait timed out.
struct ExitStatus {
  bool finished = false;
  bool exited = false;  // normal exit with `code`
  int code = -1;
  int signal = 0;  // the signal that killed it, when not exited
};
std::string Describe(const ExitStatus& status);

enum class Console {
  kPipes,     // stdin, stdout and stderr are pipes: line mode
  kTerminal,  // stdin and stdout a pty (80 x 25, TERM=xterm-256color, its controlling
              // terminal); stderr stays a pipe so failure lines can be read on their own
};

// One run of build/skyrelay (or `program`) with `args`, its current directory `dir`.
class Process {
 public:
  Process(const std::string& dir, std::vector<std::string> args = {},
          Console console = Console::kPipes, std::string program = BinaryPath());
  // Kills (SIGKILL) a child still running, reaps it, closes every fd.
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  // The child's console pty in kTerminal mode, else null.
  Pty* terminal() { return terminal_.get(); }

  // Writes `bytes` to the child's stdin (the pipe, or the pty master); true when all went.
  bool WriteStdin(std::string_view bytes, double seconds = 5);
  // Closes the stdin pipe: the station sees end of input.
  void CloseStdin();
  // Closes the reading end of the stdout pipe: the station's next line write fails (EPIPE).
  void CloseStdout();
  // While paused, nothing reads the stdout pipe (a stalled log reader); stderr is still read.
  void PauseStdout(bool paused) { stdoutPaused_ = paused; }

  // Pumps stdout and stderr until `done()` holds, the child's output ends, or `seconds`
  // pass; returns done().
  bool ReadUntil(const std::function<bool()>& done, double seconds);
  // Until stdout (stderr) holds `needle` at or after offset `from`.
  bool ReadStdoutUntil(std::string_view needle, double seconds, size_t from = 0);
  bool ReadStderrUntil(std::string_view needle, double seconds, size_t from = 0);
  // Pumps whatever arrives during `seconds`.
  void ReadFor(double seconds);
  const std::string& out() const;
  const std::string& err() const { return err_; }
  // stdout split at "\n" (a final unterminated piece kept).
  std::vector<std::string> OutLines() const;
  std::vector<std::string> ErrLines() const;

  bool Signal(int sig);
  // Waits for the child to exit within `seconds`, collecting its output meanwhile (and the
  // rest of it after the exit, until the pipes close).
  ExitStatus Wait(double seconds);
  // Wait, and when it timed out kill the child and reap it.
  ExitStatus WaitOrKill(double seconds);

 private:
  bool Reap(int options);
  void PumpOnce(int timeoutMs);

  pid_t pid_ = -1;
  bool reaped_ = false;
  ExitStatus status_;
  int stdin_ = -1;
  int stdout_ = -1;
  int stderr_ = -1;
  std::unique_ptr<Pty> terminal_;
  bool stdoutPaused_ = false;
  std::string out_;
  std::string err_;
};

// CPU seconds (user + system) the process `pid` has used so far; negative when unreadable.
double CpuSeconds(pid_t pid);

// An AX.25 address field: the call's six characters shifted left one bit (blank-filled), then
// the SSID byte with its reserved bits set and `flags` (0x80 repeated, 0x01 end of address).
std::string Field(const std::string& call, int ssid, int flags = 0);

// A frame from SRC to APRS for the station under test (N0CALL-1, its path's one entry), FEND
// to FEND, with `info` after 03 F0.
std::string FrameForStation(const std::string& info);
// The same frame as the station repeats it: N0CALL-1 marked repeated. A serial line has a CR
// after it; a network stream none.
std::string RepeatOfFrame(const std::string& info);

// Lines split at "\n"; a final piece without one is kept.
std::vector<std::string> SplitLines(std::string_view text);

// A detached tmux session (80 x 25 cells unless asked otherwise) on a tmux server of its own
// (tmux -L with a socket name made of this process's id, a count and the time), so tests
// running side by side never share a server. The server is killed, with everything in it,
// on destruction.
class TmuxSession {
 public:
  // True when tmux is installed (tests skip without it).
  static bool Available();
  TmuxSession();
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  const std::string& socketName() const { return socket_; }
  // Runs a tmux command on this server; its stdout, or nothing when it failed.
  std::optional<std::string> Run(std::vector<std::string> args);
  // Starts the session running `command` (through the shell), `columns` x `rows` cells.
  bool Start(const std::string& command, int columns = 80, int rows = 25);
  // send-keys to the session: key names, or "-l" and literal text.
  bool Keys(std::vector<std::string> keys);
  // The pane's rows (trailing blanks trimmed by tmux); empty when capturing failed.
  std::vector<std::string> Capture();
  // Captures until `done(rows)` holds or `seconds` pass; the last capture stays in rows.
  bool CaptureUntil(const std::function<bool(const std::vector<std::string>&)>& done,
                    double seconds);
  // Until some row is exactly `text`; until row 25 is exactly `text`; until some row holds it.
  bool UntilRow(const std::string& text, double seconds = 10);
  bool UntilRow25(const std::string& text, double seconds = 10);
  bool UntilRowContaining(const std::string& text, double seconds = 10);
  // The last capture, one "|"-prefixed line per row, for failure messages.
  std::string Screen() const;

  std::vector<std::string> rows;

 private:
  ScratchDir dir_;
  std::string socket_;
  std::string socketPath_;  // where the server put its socket, removed at the end
  bool started_ = false;
};

bool HasRowContaining(const std::vector<std::string>& rows, const std::string& text);

// The whole file at `path` ("" when it cannot be read).
std::string ReadFile(const std::string& path);
// Polls the file at `path` until it holds `needle` or `seconds` pass.
bool FileShows(const std::string& path, const std::string& needle, double seconds);
bool HasRowEndingWith(const std::vector<std::string>& rows, const std::string& tail);

// The UMask= of the shipped service unit (dist/skyrelay.service.in), for runs that stand in
// for the service; nothing when the unit has none.
std::optional<mode_t> ServiceUmask();

}  // namespace skyrelay::e2e
