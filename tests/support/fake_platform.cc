#include "tests/support/fake_platform.h"

#include <cctype>
#include <cmath>
#include <stdexcept>

namespace skyrelay::testing {

void FakeClock::Advance(double seconds) {
  monotonic += static_cast<int64_t>(std::llround(seconds * 1e9));
  timeOfDay = std::fmod(timeOfDay + seconds, 86400.0);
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
    if (!line_->input.empty()) {
      r.status = platform::ReadResult::Status::kByte;
      r.byte = static_cast<unsigned char>(line_->input.front());
      line_->input.erase(0, 1);
    } else if (line_->readError) {
      r.status = platform::ReadResult::Status::kError;
      r.failure = *line_->readError;
    }
    return r;
  }
  std::optional<platform::Failure> Write(std::string_view bytes) override {
    if (line_->writeError) return line_->writeError;
    line_->written.append(bytes);
    line_->writes.emplace_back(bytes);
    return std::nullopt;
  }
  void Close() override { line_->closed = true; }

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
  line(comNumber).baud = baud;
  opened.push_back(comNumber);
  result.link = std::make_unique<FakeLink>(lines[comNumber]);
  return result;
}

void FakeEvents::WaitUntil(int64_t deadlineNanos) {
  ++waits;
  if (deadlineNanos > clock_.monotonic) {
    clock_.Advance(static_cast<double>(deadlineNanos - clock_.monotonic) / 1e9);
  }
}

platform::FileResult FakeConfig::ReadConfiguration() {
  platform::FileResult r;
  if (contents) {
    r.contents = contents;
  } else {
    r.failure = platform::Failure{"File not found", "SKYRELAY.INI"};
  }
  return r;
}

}  // namespace skyrelay::testing
