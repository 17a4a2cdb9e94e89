// Hand-written fakes of the platform for in-process tests: scripted serial input and recorded
// output, a screen that records every ended line, a keyboard queue, a clock you set and step,
// and a configuration file held in memory.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/append_file.h"
#include "platform/platform.h"
#include "platform/replaced_file.h"
#include "tests/support/hex.h"

namespace skyrelay::testing {

class FakeClock : public platform::Clock {
 public:
  double TimeOfDay() override { return timeOfDay; }
  // The time of day `monotonicNanos` from now at the rate of the monotonic clock.
  double TimeOfDayAt(int64_t monotonicNanos) override;
  int64_t MonotonicNanos() override {
    ++monotonicReads;
    return monotonic;
  }
  int64_t UnixMillis() override { return unixMillis; }
  // Steps both clocks by `seconds`; the time of day wraps at midnight.
  void Advance(double seconds);

  double timeOfDay = 12 * 3600.0;  // seconds since midnight, with hundredths
  int64_t monotonic = 1'000'000'000;
  int64_t unixMillis = 1'714'564'800'000;  // 2024-05-01T12:00:00Z, the time of day above
  int monotonicReads = 0;
};

class FakeDisplay : public platform::Display {
 public:
  void LineEnded(std::string_view text) override { lines.emplace_back(text); }
  void Present(const platform::ScreenCells& c, int row, int column) override {
    cells = c;
    cursorRow = row;
    cursorColumn = column;
    ++presents;
  }
  void Flush() override { ++flushes; }
  bool WantsEveryTick() const override { return everyTick; }
  uint64_t TakeLostLines() override { return std::exchange(lostLines, 0); }

  std::vector<std::string> lines;  // every ended console line, as line mode prints it
  platform::ScreenCells cells{};
  int cursorRow = 0, cursorColumn = 0, presents = 0, flushes = 0;
  bool everyTick = true;  // a full-screen terminal; false: line mode, ticks caught up later
  uint64_t lostLines = 0;  // lines the display reports lost at the next TakeLostLines
};

class FakeKeyboard : public platform::Keyboard {
 public:
  std::string ReadKey() override;
  // Queues one key (one byte, or NUL and a scan code).
  void Press(std::string key) { keys.push_back(std::move(key)); }
  // Queues every byte of `text` as a key of its own.
  void Type(const std::string& text);

  std::deque<std::string> keys;
};

// One COM port's line: bytes fed in for the station to read, bytes it wrote recorded.
struct FakeLine {
  std::string input;        // not yet read by the station
  std::string written;      // everything written, in order
  std::vector<std::string> writes;  // what each Write call took (calls that took nothing left out)
  // How many more bytes the line takes before its transmit buffer is full (a far side that
  // stops reading); absent: every write is taken whole. Raise it to let the far side read.
  std::optional<size_t> room;
  bool waitingForRoom = false;  // the last WaitForRoom the station asked for
  std::optional<platform::Failure> readError;   // returned by the next Read once input is empty
  std::optional<platform::Failure> writeError;  // returned by every Write
  bool closed = false;
  int baud = 0;
  // The whole input counts as taken in by one read of the device (as a real link buffers a
  // read); otherwise every byte is a read of its own.
  bool buffered = false;
  // A link that comes back by itself (KISS over TCP): a network stream, whether it is up
  // now (a link that is down takes no bytes), and the reason it opens down with (empty: up).
  bool network = false;
  bool up = true;
  std::optional<std::string> openDown;  // for the APRS-IS stream: absent, it opens down
  // Its scripted changes, in order with the input: each is read (and takes effect) once the
  // bytes fed before it have been read.
  struct Change {
    size_t at;  // bytes fed before it
    platform::ReadResult::Status status;
    std::string detail;
  };
  std::deque<Change> changes;
  // Why the station dropped the connection (a silent server), once per Drop of a link up.
  std::vector<std::string> drops;
  size_t fed = 0;
  size_t taken = 0;  // bytes the station has read

  void Feed(const std::string& bytes) {
    input += bytes;
    fed += bytes.size();
  }
  void Lose(std::string detail) {
    changes.push_back({fed, platform::ReadResult::Status::kLost, std::move(detail)});
  }
  void Return(std::string detail) {
    changes.push_back({fed, platform::ReadResult::Status::kBack, std::move(detail)});
  }
  std::string TakeWritten();  // returns and clears `written` and `writes`
};

class FakeSerialPorts : public platform::SerialPorts {
 public:
  platform::OpenResult Open(int comNumber, int baud) override;
  // The APRS-IS stream: the line `internet`, a network stream that opens down with
  // "HOST:PORT: connecting" unless `internet.openDown` is set to "" before (then up).
  platform::OpenResult OpenInternet(const std::string& host, const std::string& port) override;
  // The line behind COM `n`, created on first use.
  FakeLine& line(int n);

  std::shared_ptr<FakeLine> internet = std::make_shared<FakeLine>();
  std::vector<std::string> internetOpens;  // "HOST:PORT" of each OpenInternet
  std::optional<platform::Failure> internetFailure;

  std::map<int, std::shared_ptr<FakeLine>> lines;
  std::map<int, platform::Failure> openFailures;  // COM n fails to open with this
  std::vector<int> opened;                        // COM numbers in order of opening
};

class FakeEvents : public platform::Events {
 public:
  explicit FakeEvents(FakeClock& clock) : clock_(clock) {}
  // Simulated sleep: the clock jumps to the deadline, or to the first scheduled happening
  // before it, which then runs (a byte arriving, a key, a stop request). With nothing
  // scheduled and no deadline, a stop is requested: a run cannot sleep for ever.
  void WaitUntil(int64_t deadlineNanos) override;
  bool StopRequested() override { return stopRequested; }
  bool TakeReopenRequest() override { return std::exchange(reopenRequested, false); }
  // Schedules `happen` for the monotonic instant `at`; happenings at one instant run in the
  // order they were scheduled.
  void At(int64_t at, std::function<void()> happen) { scheduled.emplace(at, std::move(happen)); }

  bool stopRequested = false;
  bool reopenRequested = false;
  int waits = 0;
  std::vector<int64_t> wokeAt;  // the monotonic time at the end of each wait
  std::multimap<int64_t, std::function<void()>> scheduled;

 private:
  FakeClock& clock_;
};

class FakeConfig : public platform::ConfigSource {
 public:
  platform::FileResult ReadConfiguration() override;
  std::optional<std::string> contents;  // absent: "File not found"
};

// A file appended to: what it took, how much more it takes now (absent: everything), a write
// error, and its path renamed away or made unopenable. Each open starts a new `files` entry,
// so a test sees what went to the file before and after a reopen.
class FakeAppendFile : public platform::AppendFile {
 public:
  FakeAppendFile() : files(1) {}
  platform::WriteResult Write(std::string_view bytes) override;
  bool Moved() override { return moved || !open; }
  std::optional<platform::Failure> Reopen() override;

  std::vector<std::string> files;  // what each opened file holds, the current one last
  std::optional<size_t> room;      // bytes the file takes before it is full
  std::optional<platform::Failure> writeError;
  std::optional<platform::Failure> openError;  // the next reopens fail with this
  bool moved = false;  // the path names another file (cleared by a reopen)
  bool open = true;
  int writes = 0;      // Write calls
  int reopens = 0;
};

// A file replaced whole: every write recorded, and a failure to return instead while one is
// set. The test keeps the state; the sink owns the fake.
struct ReplacedFileState {
  std::vector<std::string> writes;            // the contents of each write that worked
  std::optional<platform::Failure> failure;   // while set, every write fails with it
  int failed = 0;                             // writes that failed
  const std::string& contents() const {
    static const std::string kNone;
    return writes.empty() ? kNone : writes.back();
  }
};

class FakeReplacedFile : public platform::ReplacedFile {
 public:
  explicit FakeReplacedFile(ReplacedFileState& state) : state_(state) {}
  std::optional<platform::Failure> Replace(std::string_view contents) override {
    if (state_.failure) {
      ++state_.failed;
      return state_.failure;
    }
    state_.writes.emplace_back(contents);
    return std::nullopt;
  }

 private:
  ReplacedFileState& state_;
};

// The warnings the station gave, one line each.
class FakeWarnings : public platform::Warnings {
 public:
  void Warn(std::string_view line) override { lines.emplace_back(line); }
  std::vector<std::string> lines;
};

// All the fakes and the Platform bundle over them.
struct FakePlatform {
  FakeClock clock;
  FakeDisplay display;
  FakeKeyboard keyboard;
  FakeSerialPorts serial;
  FakeEvents events{clock};
  FakeConfig config;
  FakeWarnings warnings;
  platform::Platform platform{clock, display, keyboard, serial, events, config, nullptr, &warnings};
};

}  // namespace skyrelay::testing
