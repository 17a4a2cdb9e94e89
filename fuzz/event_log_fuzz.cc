// Arbitrary byte streams heard by a started station whose event log writes to a file that
// fills up, fails, stalls and is rotated as the input says. Every record must stay one line
// of printable ASCII that starts and ends as a record, radio bytes must come back exactly
// from their JSON strings, no file may start with the torn rest of a record, and the queue
// must stay within its bound.
//
// Input layout: a sequence of chunks. Each chunk starts with one control byte: bit 0 picks
// COM1 or COM2, bits 1-2 the seconds the clock steps before the pass, bit 3 makes writes
// fail (or work again), bit 4 lets the file take only a few bytes more, bit 5 renames the
// file away, bits 6-7 (plus one) the chunk's length in units of 16 bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/event_json.h"
#include "app/event_log.h"
#include "app/station.h"
#include "fuzz/station_ini.h"
#include "tests/support/fake_platform.h"

using namespace skyrelay;

namespace {

// The bytes of a JSON string as the record format writes them, or abort when it is not.
std::string Unescape(std::string_view json) {
  if (json.size() < 2 || json.front() != '"' || json.back() != '"') std::abort();
  std::string out;
  for (size_t i = 1; i + 1 < json.size(); ++i) {
    char c = json[i];
    if (c != '\\') {
      out.push_back(c);
      continue;
    }
    if (i + 2 >= json.size()) std::abort();
    char next = json[++i];
    if (next == '"' || next == '\\') {
      out.push_back(next);
    } else if (next == 'u' && i + 4 < json.size() && json.substr(i + 1, 2) == "00") {
      out.push_back(static_cast<char>(std::stoi(std::string(json.substr(i + 3, 2)), nullptr, 16)));
      i += 4;
    } else {
      std::abort();
    }
  }
  return out;
}

// Each line a whole record; only the last line of a file may be cut off, and only in a file
// that was rotated away (the current one is finished when the run has flushed).
void CheckFile(const std::string& text, bool current) {
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      if (current) std::abort();
      end = text.size();
    }
    std::string_view line(text.data() + start, end - start);
    // A line cut off may be shorter than the start every record has.
    const std::string_view head = "{\"v\":1,\"time\":\"";
    if (line.substr(0, head.size()) != head.substr(0, line.size())) std::abort();
    if (end < text.size() && line.back() != '}') std::abort();
    for (char c : line) {
      if (c < 0x20 || c > 0x7E) std::abort();
    }
    start = end + 1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The string writer alone: any bytes come back exactly.
  std::string raw(reinterpret_cast<const char*>(data), size);
  if (Unescape(app::JsonString(raw)) != raw) std::abort();

  testing::FakePlatform fp;
  fp.config.contents = fuzzing::kFuzzStationIni;
  auto owned = std::make_unique<testing::FakeAppendFile>();
  testing::FakeAppendFile* file = owned.get();
  app::Station st(fp.platform);
  constexpr size_t kBound = 4096;
  auto log = std::make_unique<app::EventLog>(std::move(owned), "fuzz", kBound);
  app::EventLog* events = log.get();
  st.AddSink(std::move(log));
  st.StartUp();
  if (st.Ended()) std::abort();

  size_t at = 0;
  while (at < size) {
    uint8_t control = data[at++];
    size_t length = (static_cast<size_t>(control >> 6) + 1) * 16;
    if (length > size - at) length = size - at;
    int com = (control & 1) ? 2 : 1;
    fp.clock.Advance((control >> 1) & 3);
    if (control & 8) {
      file->writeError = file->writeError ? std::nullopt
                                          : std::optional<platform::Failure>(
                                                platform::Failure{"No space left on device", "f"});
    }
    if (control & 16) file->room = length; else file->room.reset();
    if (control & 32) file->moved = true;
    fp.serial.line(com).Feed(std::string(reinterpret_cast<const char*>(data + at), length));
    at += length;
    st.RunPass();
    if (st.Ended()) std::abort();
    if (events->queued() > kBound + 512) std::abort();  // the bound, and one loss record
    fp.serial.line(1).TakeWritten();
    fp.serial.line(2).TakeWritten();
    fp.display.lines.clear();
  }
  // Everything flowing again: what waits is written out whole.
  file->writeError.reset();
  file->room.reset();
  fp.clock.Advance(1);
  st.RunPass();
  st.Finish();
  for (size_t i = 0; i < file->files.size(); ++i) CheckFile(file->files[i], i + 1 == file->files.size());
  if (file->files.back().find("\"kind\":\"stop\"") == std::string::npos) std::abort();
  return 0;
}
