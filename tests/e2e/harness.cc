/*
 * Starts programs as child processes, feeds them input and collects their output until a condition
 * holds or a deadline passes. A Process talks to its child over pipes or a Pty, and stderr has its
 * own pipe in both cases. Waiting and reading share one pump, so a child is not left blocked on a
 * full pipe while a test waits for it to exit. TmuxSession builds on Process: each tmux command is
 * a short-lived client run, while the tmux server lives on between them and is stopped by the
 * destructor. Closed descriptors are held as -1 throughout.
 */
#include "tests/e2e/harness.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

extern char** environ;

namespace skyrelay::e2e {

namespace {

using SteadyClock = std::chrono::steady_clock;

SteadyClock::time_point DeadlineAfter(double seconds) {
  // The steady clock keeps a timeout right when the system time is changed during a run.
  return SteadyClock::now() +
         std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double>(seconds));
}

// Milliseconds left until `deadline`, capped at `cap`, never negative.
int MillisLeft(SteadyClock::time_point deadline, int cap) {
  // The cast drops fractions, so less than one whole millisecond left gives 0, which the callers
  // take as time up.
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
  return static_cast<int>(std::clamp<long long>(left.count(), 0, cap));
}

// Takes the descriptor by reference and leaves -1, so a second call does nothing and cannot close
// a number that has since been reused.
void CloseFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

void SetNonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

// Writes every byte to a non-blocking fd, waiting for room until `deadline`.
bool WriteAll(int fd, std::string_view bytes, SteadyClock::time_point deadline) {
  // On a false result some of the bytes may already have been written; the count is not reported.
  while (!bytes.empty()) {
    ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) return false;
    // Reached when the pipe or terminal is full. The wait goes in slices of at most 100 ms, and
    // the poll result is not needed because the next write shows whether there is room.
    int wait = MillisLeft(deadline, 100);
    if (wait == 0) return false;
    pollfd p{fd, POLLOUT, 0};
    poll(&p, 1, wait);
  }
  return true;
}

// Reads what is waiting on `fd` into `sink`. False when the fd has ended (EOF or error other
// than "try again"); a pty master whose slave is closed reports EIO, which ends it too.
bool Drain(int fd, std::string& sink) {
  char buffer[4096];
  // Reads until the descriptor would block, so it must be non-blocking: on a blocking one the read
  // after the last waiting byte would hang the test.
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
      sink.append(buffer, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return true;
    // Bytes read before the end are already in the sink, so a caller may close the descriptor at
    // once and lose nothing.
    return false;
  }
}

bool Contains(const std::string& haystack, std::string_view needle, size_t from) {
  return from <= haystack.size() && haystack.find(needle, from) != std::string::npos;
}

}  // namespace

namespace {

// The environment variable replaces the directory only, and an empty value counts as unset. With a
// built binary at /b/skyrelay and no variable, the name skyrelay-check gives /b/skyrelay-check.
std::string ProgramPath(const std::string& name) {
  const char* wrapped = std::getenv("SKYRELAY_E2E_PROGRAMS");
  std::string built = SKYRELAY_BINARY;
  return (wrapped && *wrapped ? std::string(wrapped) : built.substr(0, built.rfind('/'))) + "/" +
         name;
}

}  // namespace

// Unlike BinaryPath, this ignores SKYRELAY_E2E_PROGRAMS and names the binary fixed at build time.
std::string BuiltBinaryPath() { return SKYRELAY_BINARY; }
std::string BinaryPath() { return ProgramPath("skyrelay"); }
std::string CheckPath() { return ProgramPath("skyrelay-check"); }
std::string ReportPath() { return ProgramPath("skyrelay-report"); }
std::string SourceDir() { return SKYRELAY_SOURCE_DIR; }

// A final newline adds no empty line, but empty lines inside the text and an unfinished last line
// are kept: "a\n\nb\n" gives "a", "" and "b". A carriage return stays in its line.
std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    size_t end = text.find('\n');
    if (end == std::string_view::npos) {
      lines.emplace_back(text);
      break;
    }
    lines.emplace_back(text.substr(0, end));
    text.remove_prefix(end + 1);
  }
  return lines;
}

// Returns -1 when the process has no readable stat entry, so callers must check for a negative
// value before taking a difference.
double CpuSeconds(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  size_t close = text.rfind(')');  // the command name may hold blanks
  if (close == std::string::npos) return -1;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  long long utime = -1, stime = -1;
  // Fields after the name start at field 3 (state); utime is field 14, stime field 15.
  for (int n = 3; n <= 15 && fields >> field; ++n) {
    if (n == 14) utime = std::stoll(field);
    if (n == 15) stime = std::stoll(field);
  }
  if (utime < 0 || stime < 0) return -1;
  // The kernel counts in clock ticks: 30 user and 20 system ticks at 100 ticks a second make 0.5
  // seconds.
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

std::string Describe(const ExitStatus& status) {
  // This must be tested first, since a status that is not finished would otherwise be reported as
  // a death by signal.
  if (!status.finished) return "still running (wait timed out)";
  if (status.exited) return "exit status " + std::to_string(status.code);
  return "killed by signal " + std::to_string(status.signal);
}

// ---- ScratchDir

ScratchDir::ScratchDir() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/skyrelay-e2e-XXXXXX";
  // mkdtemp writes the chosen name over the six X characters, so it needs a writable buffer ending
  // in a zero byte. If it fails, path_ stays empty.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (mkdtemp(name.data())) path_ = name.data();
}

ScratchDir::~ScratchDir() {
  if (path_.empty()) return;
  // The overload with an error code does not throw on a file system error, which matters inside a
  // destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);  // symlinks are removed, never followed
}

bool ScratchDir::WriteFile(const std::string& name, std::string_view bytes) const {
  std::ofstream file(path_ + "/" + name, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(file);
}

// The target need not exist, so a test can make a dangling link. The call fails if the name is
// already taken.
bool ScratchDir::Symlink(const std::string& name, const std::string& target) const {
  return symlink(target.c_str(), (path_ + "/" + name).c_str()) == 0;
}

// ---- ProgramCopy

bool OthersCanRun(const std::string& path) {
  std::error_code error;
  // The path is made absolute so that the walk below passes through each parent directory and ends
  // at the root.
  std::filesystem::path file = std::filesystem::absolute(path, error);
  if (error) return false;
  struct stat st {};
  if (stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  // Both bits are required: mode 0755 passes, while 0711 fails for want of read permission.
  if ((st.st_mode & (S_IROTH | S_IXOTH)) != (S_IROTH | S_IXOTH)) return false;
  for (std::filesystem::path dir = file.parent_path();; dir = dir.parent_path()) {
    if (stat(dir.c_str(), &st) != 0 || (st.st_mode & S_IXOTH) == 0) return false;
    if (dir == dir.root_path()) return true;
  }
}

ProgramCopy::ProgramCopy(const std::string& program) {
  // mkdtemp makes the directory with mode 0700, which other users cannot enter, so it is opened up
  // before the copy.
  if (dir_.path().empty() || chmod(dir_.path().c_str(), 0755) != 0) return;
  path_ = dir_.path() + "/" + std::filesystem::path(program).filename().string();
  std::error_code error;
  std::filesystem::copy_file(program, path_, error);
  if (error || chmod(path_.c_str(), 0755) != 0) return;
  // The directories above the scratch directory may still shut other users out, so the whole path
  // is checked rather than just the copy.
  ok_ = OthersCanRun(path_);
}

// ---- Pty

Pty::Pty() {
  char name[256] = {};
  int master = -1, slave = -1;
  if (openpty(&master, &slave, name, nullptr, nullptr) != 0) return;
  for (int fd : {master, slave}) {
    termios t{};
    tcgetattr(fd, &t);
    // Raw mode turns off echo, line editing, signal keys and CR/LF translation, so bytes pass
    // unchanged until a program sets another mode.
    cfmakeraw(&t);
    tcsetattr(fd, TCSANOW, &t);
    // A child that inherited the master would keep it open after CloseMaster, and the far side
    // would then see no hang-up.
    fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
  SetNonBlocking(master);
  master_ = master;
  slave_ = slave;
  slaveName_ = name;
}

Pty::~Pty() {
  CloseMaster();
  CloseSlave();
}

void Pty::CloseMaster() { CloseFd(master_); }
void Pty::CloseSlave() { CloseFd(slave_); }

bool Pty::SetWindowSize(int rows, int columns) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  return master_ >= 0 && ioctl(master_, TIOCSWINSZ, &size) == 0;
}

bool Pty::Write(std::string_view bytes, double seconds) {
  return master_ >= 0 && WriteAll(master_, bytes, DeadlineAfter(seconds));
}

bool Pty::ReadUntil(const std::function<bool()>& done, double seconds) {
  auto deadline = DeadlineAfter(seconds);
  // The condition is tested before the first wait, so bytes received earlier can satisfy it at
  // once. Slices of 50 ms let it be tested again even when nothing arrives.
  while (!done()) {
    int wait = MillisLeft(deadline, 50);
    if (wait == 0 || master_ < 0) break;
    pollfd p{master_, POLLIN, 0};
    int ready = poll(&p, 1, wait);
    // poll reports a hang-up at once even though only input was asked for, so without the pause
    // below this loop would spin while no slave is open.
    if (ready > 0 && !Drain(master_, received_)) {
      // No slave open (EIO): nothing can arrive until one is; wait out the slice.
      poll(nullptr, 0, wait);
    }
  }
  return done();
}

bool Pty::ReadUntil(std::string_view needle, double seconds, size_t from) {
  return ReadUntil([&] { return Contains(received_, needle, from); }, seconds);
}

// False means the master is closed or its output has ended; Process::PumpOnce closes the master on
// that answer.
bool Pty::DrainWaiting() { return master_ >= 0 && Drain(master_, received_); }

void Pty::ReadFor(double seconds) {
  ReadUntil([] { return false; }, seconds);
}

// ---- Process

Process::Process(const std::string& dir, std::vector<std::string> args, Console console,
                 std::string program) {
  // A write to the stdin of a child that has exited must fail, not kill the test.
  signal(SIGPIPE, SIG_IGN);

  // The value -1 marks an end that was not created, so the clean-up paths can go over all six and
  // skip those.
  int inPipe[2] = {-1, -1}, outPipe[2] = {-1, -1}, errPipe[2] = {-1, -1};
  // Close-on-exec keeps these ends out of this child and later ones. A stray copy of a write end
  // would hold back the end of file. The dup2 calls in the child make copies without the flag.
  if (pipe2(errPipe, O_CLOEXEC) != 0) return;
  if (console == Console::kTerminal) {
    terminal_ = std::make_unique<Pty>();
    if (!terminal_->ok()) {
      close(errPipe[0]);
      close(errPipe[1]);
      return;
    }
    // Set before the fork, so the child finds 25 rows and 80 columns from its first look at the
    // terminal.
    terminal_->SetWindowSize(25, 80);
  } else if (pipe2(inPipe, O_CLOEXEC) != 0 || pipe2(outPipe, O_CLOEXEC) != 0) {
    for (int fd : {inPipe[0], inPipe[1], outPipe[0], outPipe[1], errPipe[0], errPipe[1]}) {
      if (fd >= 0) close(fd);
    }
    return;
  }

  // Everything the child needs is built before fork: after it only async-signal-safe calls.
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string_view entry(*e);
    // The inherited entries are left out because the fixed ones are appended below, and a
    // duplicate name in the environment could resolve to the old value.
    bool replaced = console == Console::kTerminal &&
                    (entry.starts_with("TERM=") || entry.starts_with("LC_ALL="));
    if (!replaced) env.emplace_back(entry);
  }
  if (console == Console::kTerminal) {
    env.emplace_back("TERM=xterm-256color");
    env.emplace_back("LC_ALL=C.UTF-8");
  }
  // The test that started it, for the system-call check's traces (a tmux server passes it on
  // to what it runs).
  if (const auto* test = ::testing::UnitTest::GetInstance()->current_test_info()) {
    env.emplace_back(std::string("SKYRELAY_E2E_TEST=") + test->test_suite_name() + "." +
                     test->name());
  }
  // These pointers, like those in argv, lead into the strings themselves, so env and args must not
  // change from here to execve.
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  // execve does not search PATH, and it runs after the chdir, so a relative program path would be
  // looked up from the child's directory.
  args.insert(args.begin(), program);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int slave = -1;
  if (terminal_) {
    // The slave by name, so the child gets an fd of its own to make its controlling terminal.
    slave = open(terminal_->slaveName().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  }

  pid_t pid = fork();
  if (pid == 0) {
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // Ignored signals stay ignored across execve. The parent ignores SIGPIPE, so without this
    // reset the child would start with it ignored too.
    for (int sig : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT}) signal(sig, SIG_DFL);
    // A new session has no controlling terminal, which TIOCSCTTY below needs. It also keeps keys
    // typed at the test's own terminal from signalling the child.
    setsid();
    // A failure after the fork shows up as an exit status: 126 when the directory cannot be
    // entered, 127 when the program cannot be run.
    if (chdir(dir.c_str()) != 0) _exit(126);
    if (terminal_) {
      ioctl(slave, TIOCSCTTY, 0);
      dup2(slave, 0);
      dup2(slave, 1);
    } else {
      dup2(inPipe[0], 0);
      dup2(outPipe[1], 1);
    }
    dup2(errPipe[1], 2);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }

  if (slave >= 0) close(slave);
  // The parent must drop its copies of the child's ends. Holding the write ends would keep the
  // reads from reaching end of file, and holding the read end of stdin would let writes succeed
  // after the child has gone.
  for (int fd : {inPipe[0], outPipe[1], errPipe[1]}) {
    if (fd >= 0) close(fd);
  }
  if (pid < 0) {
    for (int fd : {inPipe[1], outPipe[0], errPipe[0]}) {
      if (fd >= 0) close(fd);
    }
    return;
  }
  // With a terminal, stdin_ and stdout_ become -1 here, and the input and output methods go
  // through terminal_ instead.
  pid_ = pid;
  stdin_ = inPipe[1];
  stdout_ = outPipe[0];
  stderr_ = errPipe[0];
  for (int fd : {stdin_, stdout_, stderr_}) {
    if (fd >= 0) SetNonBlocking(fd);
  }
  // Only the child holds the console slave now, so its exit ends the master's output.
  if (terminal_) terminal_->CloseSlave();
}

Process::~Process() {
  if (pid_ > 0 && !reaped_) {
    kill(pid_, SIGKILL);
    // The blocking wait after the kill collects the child, so no zombie is left behind.
    Reap(0);
  }
  CloseFd(stdin_);
  CloseFd(stdout_);
  CloseFd(stderr_);
}

const std::string& Process::out() const { return terminal_ ? terminal_->received() : out_; }

std::vector<std::string> Process::OutLines() const { return SplitLines(out()); }
std::vector<std::string> Process::ErrLines() const { return SplitLines(err_); }

bool Process::WriteStdin(std::string_view bytes, double seconds) {
  if (terminal_) return terminal_->Write(bytes, seconds);
  return stdin_ >= 0 && WriteAll(stdin_, bytes, DeadlineAfter(seconds));
}

void Process::CloseStdin() { CloseFd(stdin_); }
void Process::CloseStdout() {
  // Once the read end is closed, the child's next write to stdout meets a broken pipe, while its
  // stderr is still read.
  if (!terminal_) CloseFd(stdout_);
}

// After reaping, the system may give the same pid to another process, so no signal is sent then.
bool Process::Signal(int sig) { return pid_ > 0 && !reaped_ && kill(pid_, sig) == 0; }

// With WNOHANG this returns false while the child still runs; with 0 it blocks until the child
// ends. Once reaped, it returns true without another waitpid, and status_ keeps the result.
bool Process::Reap(int options) {
  if (pid_ <= 0 || reaped_) return reaped_;
  int raw = 0;
  pid_t r;
  do {
    r = waitpid(pid_, &raw, options);
  } while (r < 0 && errno == EINTR);
  if (r != pid_) return false;
  reaped_ = true;
  status_.finished = true;
  status_.exited = WIFEXITED(raw);
  // A child that exits with 2 gives exited true, code 2, signal 0; one killed by SIGKILL gives
  // exited false, code -1, signal 9.
  status_.code = status_.exited ? WEXITSTATUS(raw) : -1;
  status_.signal = WIFSIGNALED(raw) ? WTERMSIG(raw) : 0;
  return true;
}

void Process::PumpOnce(int timeoutMs) {
  int outFd = stdoutPaused_ ? -1 : terminal_ ? terminal_->master() : stdout_;
  pollfd fds[2];
  nfds_t n = 0;
  if (outFd >= 0) fds[n++] = {outFd, POLLIN, 0};
  if (stderr_ >= 0) fds[n++] = {stderr_, POLLIN, 0};
  if (n == 0) {
    // With nothing to watch it still sleeps, so that a caller waiting for the child to exit does
    // not spin.
    poll(nullptr, 0, timeoutMs);
    return;
  }
  if (poll(fds, n, timeoutMs) <= 0) return;
  for (nfds_t i = 0; i < n; ++i) {
    // A hang-up without data sets revents as well, and the drain that follows then finds the end
    // of the stream.
    if (fds[i].revents == 0) continue;
    if (fds[i].fd == stderr_) {
      if (!Drain(stderr_, err_)) CloseFd(stderr_);
    } else if (terminal_) {
      // EIO once the child and everything it started have closed the console.
      if (!terminal_->DrainWaiting()) terminal_->CloseMaster();
    } else if (!Drain(stdout_, out_)) {
      CloseFd(stdout_);
    }
  }
}

bool Process::ReadUntil(const std::function<bool()>& done, double seconds) {
  auto deadline = DeadlineAfter(seconds);
  while (!done()) {
    int wait = MillisLeft(deadline, 20);
    if (wait == 0) break;
    bool outOpen = terminal_ ? terminal_->master() >= 0 : stdout_ >= 0;
    if (!outOpen && stderr_ < 0) break;  // the child's output has ended
    if (stdoutPaused_ && stderr_ < 0) break;  // nothing left to read while paused
    PumpOnce(wait);
  }
  // Tested once more because the last bytes may have arrived just before the output ended or the
  // time ran out.
  return done();
}

bool Process::ReadStdoutUntil(std::string_view needle, double seconds, size_t from) {
  return ReadUntil([&] { return Contains(out(), needle, from); }, seconds);
}

bool Process::ReadStderrUntil(std::string_view needle, double seconds, size_t from) {
  return ReadUntil([&] { return Contains(err_, needle, from); }, seconds);
}

void Process::ReadFor(double seconds) {
  // The condition is never met, so this collects output for the whole time, but it returns early
  // once stdout and stderr have both ended.
  ReadUntil([] { return false; }, seconds);
}

ExitStatus Process::Wait(double seconds) {
  if (pid_ <= 0) return status_;
  auto deadline = DeadlineAfter(seconds);
  // Output is pumped between checks, since a child blocked on a full pipe would not exit. After
  // the exit, reading goes on for 0.5 to 2 seconds at most: 8 seconds left are capped to 2, and
  // 0.1 is raised to 0.5, so the call can overrun its limit slightly. With 0 seconds the child is
  // checked just once.
  while (!Reap(WNOHANG)) {
    int wait = MillisLeft(deadline, 20);
    if (wait == 0) return status_;
    PumpOnce(wait);
  }
  // The rest of its output: until the pipes close (a grandchild could hold them; bounded).
  ReadUntil([] { return false; },
            std::max(0.5, static_cast<double>(MillisLeft(deadline, 2000)) / 1000));
  return status_;
}

ExitStatus Process::WaitOrKill(double seconds) {
  ExitStatus status = Wait(seconds);
  if (!status.finished && pid_ > 0) {
    kill(pid_, SIGKILL);
    Reap(0);
  }
  // This is the status from before the kill, so a timeout shows as not finished. The result of the
  // kill is kept in status_, where a later Wait returns it.
  return status;
}

// ---- TmuxSession

namespace {
constexpr const char* kTmux = "/usr/bin/tmux";
constexpr const char* kSessionName = "station";
}  // namespace

bool TmuxSession::Available() { return access(kTmux, X_OK) == 0; }

TmuxSession::TmuxSession() {
  static std::atomic<int> sessions{0};
  auto now = SteadyClock::now().time_since_epoch();
  // The pid separates test processes running at once, the counter separates sessions within one,
  // and the time guards against a reused pid meeting an old socket file.
  socket_ = "skyrelay-e2e-" + std::to_string(getpid()) + "-" + std::to_string(++sessions) + "-" +
            std::to_string(std::chrono::duration_cast<std::chrono::microseconds>(now).count());
}

TmuxSession::~TmuxSession() {
  if (!started_) return;
  // The server detaches from the client that started it, so the end of that client's Process does
  // not stop it.
  Run({"kill-server"});
  // The server leaves its socket file behind; each session's name is new, so remove it.
  if (!socketPath_.empty()) unlink(socketPath_.c_str());
}

std::optional<std::string> TmuxSession::Run(std::vector<std::string> args) {
  // A socket name of its own gives the session a separate server, and /dev/null as the
  // configuration keeps a user's tmux settings out of the test.
  args.insert(args.begin(), {"-u", "-L", socket_, "-f", "/dev/null"});
  Process p(dir_.path(), args, Console::kPipes, kTmux);
  ExitStatus status = p.WaitOrKill(10);
  // An empty result means the command failed or timed out; a command that succeeds without
  // printing gives an empty string.
  if (!status.exited || status.code != 0) return std::nullopt;
  return p.out();
}

bool TmuxSession::Start(const std::string& command, int columns, int rows) {
  // Set before the command runs, so the destructor also stops a server left by a new-session that
  // failed or timed out.
  started_ = true;
  if (!Run({"new-session", "-d", "-x", std::to_string(columns), "-y", std::to_string(rows), "-s",
            kSessionName, command}))
    return false;
  // The path is asked of tmux because -L gives just a name. If this fails, the session still
  // counts as started and the socket file is not removed.
  if (auto path = Run({"display-message", "-p", "#{socket_path}"})) {
    socketPath_ = SplitLines(*path).empty() ? "" : SplitLines(*path).front();
  }
  return true;
}

bool TmuxSession::Keys(std::vector<std::string> keys) {
  keys.insert(keys.begin(), {"send-keys", "-t", kSessionName});
  // True means that tmux accepted the keys, not that the program in the pane has acted on them;
  // wait for the screen to show that.
  return Run(keys).has_value();
}

std::vector<std::string> TmuxSession::Capture() {
  auto text = Run({"capture-pane", "-p", "-t", kSessionName});
  return text ? SplitLines(*text) : std::vector<std::string>{};
}

bool TmuxSession::CaptureUntil(const std::function<bool(const std::vector<std::string>&)>& done,
                               double seconds) {
  auto deadline = DeadlineAfter(seconds);
  for (;;) {
    // The last capture stays in rows on success and on timeout alike, so Screen can show what was
    // there. The time is checked after the capture, so at least one is made.
    rows = Capture();
    if (done(rows)) return true;
    if (SteadyClock::now() > deadline) return false;
    poll(nullptr, 0, 50);  // a pane has no event to wait on
  }
}

bool TmuxSession::UntilRow(const std::string& text, double seconds) {
  return CaptureUntil([&](const auto& r) { return std::find(r.begin(), r.end(), text) != r.end(); },
                      seconds);
}

bool TmuxSession::UntilRow25(const std::string& text, double seconds) {
  // Rows count from 0, so index 24 is row 25. The size is checked first because a failed capture
  // has no rows.
  return CaptureUntil([&](const auto& r) { return r.size() >= 25 && r[24] == text; }, seconds);
}

bool TmuxSession::UntilRowContaining(const std::string& text, double seconds) {
  return CaptureUntil([&](const auto& r) { return HasRowContaining(r, text); }, seconds);
}

std::string TmuxSession::Screen() const {
  std::string s;
  for (const auto& r : rows) s += "|" + r + "\n";
  return s;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened reads as empty, so callers cannot tell it from an empty one.
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool FileShows(const std::string& path, const std::string& needle, double seconds) {
  auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  // The time is checked before the file, so 0 seconds returns false without reading. The whole
  // file is read again on each pass, which also copes with a file that does not exist yet.
  while (std::chrono::steady_clock::now() < until) {
    if (ReadFile(path).find(needle) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

bool HasRowContaining(const std::vector<std::string>& rows, const std::string& text) {
  return std::any_of(rows.begin(), rows.end(),
                     [&](const std::string& r) { return r.find(text) != std::string::npos; });
}

bool HasRowEndingWith(const std::vector<std::string>& rows, const std::string& tail) {
  return std::any_of(rows.begin(), rows.end(),
                     [&](const std::string& r) { return r.ends_with(tail); });
}

std::optional<mode_t> ServiceUmask() {
  const std::string unit = ReadFile(SourceDir() + "/dist/skyrelay.service.in");
  for (const std::string& line : SplitLines(unit)) {
    // Matches only at the start of the line, so an indented or commented-out setting is passed
    // over; the first match wins.
    if (line.rfind("UMask=", 0) == 0) {
      // The value is octal: "UMask=0027" leaves "0027", which is 23 in decimal. Text that does not
      // start with an octal number makes stoul throw.
      return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
    }
  }
  return std::nullopt;
}

// Builds one seven-byte AX.25 address. The call is padded with blanks or cut to six characters,
// and ssid must be 0 to 15 to stay within its four bits.
std::string Field(const std::string& call, int ssid, int flags) {
  std::string f;
  for (size_t i = 0; i < 6; ++i) {
    // AX.25 shifts address characters left by one bit, leaving the low bit clear: 'N' (0x4E)
    // becomes 0x9C and a blank (0x20) becomes 0x40.
    f.push_back(static_cast<char>((i < call.size() ? call[i] : ' ') << 1));
  }
  // The low bit marks the last address of a frame and 0x80 marks a repeater that has already
  // relayed it. With ssid 1, flags 0x01 give 0x63 and flags 0x81 give 0xE3.
  f.push_back(static_cast<char>(0x60 | (ssid << 1) | flags));
  return f;
}

std::string FrameForStation(const std::string& info) {
  // The length 2 is needed because the second byte is zero and would end a plain literal. The info
  // text goes in without KISS escaping, so it must not contain 0xC0, which would end the frame
  // early.
  return std::string("\xC0\x00", 2) + Field("APRS", 0) + Field("SRC", 0) +
         Field("N0CALL", 1, 0x01) + "\x03\xF0" + info + "\xC0";
}

std::string RepeatOfFrame(const std::string& info) {
  // Differs from FrameForStation in one bit, the relayed mark on N0CALL, so a test can compare the
  // two byte for byte.
  return std::string("\xC0\x00", 2) + Field("APRS", 0) + Field("SRC", 0) +
         Field("N0CALL", 1, 0x81) + "\x03\xF0" + info + "\xC0";
}

}  // namespace skyrelay::e2e
