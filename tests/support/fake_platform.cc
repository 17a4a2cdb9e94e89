#include "tests/support/fake_platform.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <stdexcept>

#include "util/failure_text.h"

namespace skyrelay::testing {

void FakeClock::Advance(double seconds) {
  const int64_t before = monotonic;
  monotonic += static_cast<int64_t>(std::llround(seconds * 1e9));
  timeOfDay = std::fmod(timeOfDay + seconds, 86400.0);
  // The wall clock keeps step with the monotonic one, to the millisecond, however many
  // small steps are taken.
  unixMillis += monotonic / 1'000'000 - before / 1'000'000;
}

double FakeClock::TimeOfDayAt(int64_t at) {
  double t = std::fmod(timeOfDay + static_cast<double>(at - monotonic) / 1e9, 86400.0);
  return t < 0 ? t + 86400.0 : t;
}

std::string FakeKeyboard::ReadKey() {
  if (keys.empty()) return {};
  std::string key = keys.front();
  keys.pop_front();
  return key;
}

void FakeKeyboard::Type(const std::string& text) {
  for (char c : text) keys.emplace_back(1, c);
}

std::string FakeLine::TakeWritten() {
  std::string out = std::move(written);
  written.clear();
  writes.clear();
  return out;
}

namespace {

class FakeLink : public platform::SerialLink {
 public:
  explicit FakeLink(std::shared_ptr<FakeLine> line) : line_(std::move(line)) {}
  platform::ReadResult Read() override {
    platform::ReadResult r;
    if (!line_->changes.empty() && line_->changes.front().at <= line_->taken) {
      FakeLine::Change change = std::move(line_->changes.front());
      line_->changes.pop_front();
      r.status = change.status;
      r.failure.detail = std::move(change.detail);
      line_->up = change.status == platform::ReadResult::Status::kBack;
      return r;
    }
    if (!line_->input.empty()) {
      r.status = platform::ReadResult::Status::kByte;
      r.byte = static_cast<unsigned char>(line_->input.front());
      line_->input.erase(0, 1);
      ++line_->taken;
    } else if (line_->readError) {
      r.status = platform::ReadResult::Status::kError;
      r.failure = *line_->readError;
    }
    return r;
  }
  size_t Buffered() const override { return line_->buffered ? line_->input.size() : 0; }
  platform::WriteResult Write(std::string_view bytes) override {
    platform::WriteResult r;
    if (line_->writeError) {
      r.failure = line_->writeError;
      return r;
    }
    if (!line_->up) return r;  // a link that is down takes nothing
    r.taken = line_->room ? std::min(*line_->room, bytes.size()) : bytes.size();
    if (line_->room) *line_->room -= r.taken;
    if (r.taken == 0) return r;
    line_->written.append(bytes.substr(0, r.taken));
    line_->writes.emplace_back(bytes.substr(0, r.taken));
    return r;
  }
  void WaitForRoom(bool wanted) override { line_->waitingForRoom = wanted; }
  void Close() override { line_->closed = true; }
  bool Up() const override { return line_->up; }
  bool Network() const override { return line_->network; }
  void Drop(std::string_view reason) override {
    if (!line_->up) return;
    // The old connection's unread bytes go with it.
    line_->taken += line_->input.size();
    line_->input.clear();
    line_->up = false;
    line_->drops.emplace_back(reason);
    line_->changes.push_front(
        {line_->taken, platform::ReadResult::Status::kLost, std::string(reason)});
  }

 private:
  std::shared_ptr<FakeLine> line_;
};

}  // namespace

FakeLine& FakeSerialPorts::line(int n) {
  auto& slot = lines[n];
  if (!slot) slot = std::make_shared<FakeLine>();
  return *slot;
}

platform::OpenResult FakeSerialPorts::Open(int comNumber, int baud) {
  platform::OpenResult result;
  auto failure = openFailures.find(comNumber);
  if (failure != openFailures.end()) {
    result.failure = failure->second;
    return result;
  }
  FakeLine& l = line(comNumber);
  l.baud = baud;
  l.up = !l.openDown || l.openDown->empty();
  result.down = l.openDown.value_or("");
  opened.push_back(comNumber);
  result.link = std::make_unique<FakeLink>(lines[comNumber]);
  return result;
}

platform::OpenResult FakeSerialPorts::OpenInternet(const std::string& host,
                                                  const std::string& port) {
  platform::OpenResult result;
  internetOpens.push_back(host + ":" + port);
  if (internetFailure) {
    result.failure = *internetFailure;
    return result;
  }
  internet->network = true;
  const std::string down = internet->openDown.value_or(host + ":" + port + ": connecting");
  internet->up = down.empty();
  result.down = down;
  result.link = std::make_unique<FakeLink>(internet);
  return result;
}

void FakeEvents::WaitUntil(int64_t deadlineNanos) {
  ++waits;
  int64_t until = deadlineNanos;
  const bool happening = !scheduled.empty() && scheduled.begin()->first < until;
  if (happening) until = scheduled.begin()->first;
  if (until == INT64_MAX) {
    stopRequested = true;
  } else if (until > clock_.monotonic) {
    clock_.Advance(static_cast<double>(until - clock_.monotonic) / 1e9);
  }
  while (happening && !scheduled.empty() && scheduled.begin()->first <= clock_.monotonic) {
    std::function<void()> happen = std::move(scheduled.begin()->second);
    scheduled.erase(scheduled.begin());
    happen();
  }
  wokeAt.push_back(clock_.monotonic);
}

platform::WriteResult FakeAppendFile::Write(std::string_view bytes) {
  ++writes;
  if (!open) return {0, platform::Failure{"not open", "events.jsonl"}};
  if (writeError) return {0, writeError};
  size_t taken = room ? std::min(*room, bytes.size()) : bytes.size();
  if (room) *room -= taken;
  files.back().append(bytes.substr(0, taken));
  return {taken, std::nullopt};
}

std::optional<platform::Failure> FakeAppendFile::Reopen() {
  ++reopens;
  open = false;
  if (openError) return openError;
  open = true;
  moved = false;
  files.emplace_back();
  return std::nullopt;
}

platform::FileResult FakeConfig::ReadConfiguration() {
  platform::FileResult r;
  if (contents) {
    r.contents = contents;
  } else {
    r.failure = platform::Failure{text::kFileNotFound, "SKYRELAY.INI"};
  }
  return r;
}

}  // namespace skyrelay::testing
