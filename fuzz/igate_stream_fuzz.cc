// Arbitrary bytes as the stream an APRS-IS server sends, read by the station's port in
// drains of a budget the first byte picks: no line is ever held past its bound, every line
// end ends exactly one line and each is counted once by what became of it, every packet
// handed on has addresses of the form promised, and every byte is taken in the end.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/aprs_is_port.h"
#include "tests/support/fake_platform.h"

using namespace skyrelay;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t budget = 1 + data[0] * 37u;
  std::string stream(reinterpret_cast<const char*>(data) + 1, size - 1);

  testing::FakeSerialPorts serial;
  serial.internet->openDown = "";  // up at once
  platform::OpenResult opened = serial.OpenInternet("127.0.0.1", "14580");
  if (!opened.link) std::abort();
  app::AprsIsPort port(std::move(opened.link), opened.down, "user N0CALL pass -1 vers x y\r\n",
                       "127.0.0.1:14580", -1, 0);
  serial.internet->Feed(stream);

  uint64_t answers = 0;
  uint64_t packets = 0;
  for (int drains = 0; drains < 1'000'000; ++drains) {
    size_t left = budget;
    bool more = false;
    for (;;) {
      app::InternetHappening h = port.Poll(0, left);
      if (port.lineBytesHeld() > igate::kMaxLineLength + 1) std::abort();
      if (h.kind == app::InternetHappening::Kind::kNone) break;
      if (h.kind == app::InternetHappening::Kind::kMore) {
        more = true;
        break;
      }
      if (h.kind == app::InternetHappening::Kind::kAnswered) ++answers;
      if (h.kind == app::InternetHappening::Kind::kPacket) {
        ++packets;
        if (!igate::IsAprsIsAddress(h.packet.source) ||
            !igate::IsAprsIsAddress(h.packet.destination) ||
            h.packet.info.find_first_of("\r\n") != Bytes::npos) {
          std::abort();
        }
      }
    }
    if (!more) break;
  }
  if (!serial.internet->input.empty()) std::abort();
  if (answers > 1) std::abort();  // once per connection
  app::InternetLineCounts counts = port.TakeCounts();
  size_t ends = 0;
  for (char c : stream) ends += c == '\n';
  if (counts.packets + counts.comments + counts.tooLong + counts.notTnc2 + counts.badAddress !=
      ends) {
    std::abort();
  }
  if (counts.packets != packets || counts.notSent != 0) std::abort();
  if (!port.Up() || port.Verified()) std::abort();
  return 0;
}
