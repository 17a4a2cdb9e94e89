// The APRS-IS reader under a busy filter: a second's worth of server lines (1000, packets
// with a heartbeat among them) taken off a stream by the station's port, each line bounded,
// parsed and counted, in drains of link::kMaxDrainBytes as the main loop takes them.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "app/aprs_is_port.h"
#include "link/link_port.h"

namespace skyrelay {
namespace {

// A stream that hands out a buffer byte by byte, as the TCP link hands out what one recv
// took: the reader's cost without a fake's.
class BufferLink : public platform::SerialLink {
 public:
  platform::ReadResult Read() override {
    platform::ReadResult r;
    if (next < bytes.size()) {
      r.status = platform::ReadResult::Status::kByte;
      r.byte = static_cast<unsigned char>(bytes[next++]);
    }
    return r;
  }
  platform::WriteResult Write(std::string_view b) override { return {b.size(), std::nullopt}; }
  void WaitForRoom(bool) override {}
  void Close() override {}
  bool Network() const override { return true; }

  std::string bytes;
  size_t next = 0;
};

// 1000 lines as a busy filter brings them: positions, weather, messages through q constructs,
// one in fifty a server comment.
std::string ASecondOfLines() {
  const char* kinds[] = {
      "DL1ABC-9>APDR16,TCPIP*,qAC,T2GREECE:=4903.50N/00812.34E>073/012/A=000321 on the road",
      "OE3XYZ-13>APRS,WIDE2-1,qAR,OE3XYZ-10:@041512z4812.34N/01623.45E_090/005g012t041r000p000",
      "N0CALL-7>APRS,TCPIP*,qAS,T2TEST::DL1ABC-9 :hello from the internet{42",
      "F4ABC>APLRG1,WIDE1-1,qAU,F4ABC-10:!L6N@sQ3ZRa GLoRa iGate 433.775 MHz",
  };
  std::string s;
  for (int i = 0; i < 1000; ++i) {
    if (i % 50 == 49) {
      s += "# aprsc 2.1.14-g5e22b37 4 Jan 2027 15:00:00 GMT T2TEST 10.0.0.1:14580\r\n";
    } else {
      s += kinds[i % 4];
      s += "\r\n";
    }
  }
  return s;
}

void BM_ReadASecondOfServerLines(benchmark::State& state) {
  const std::string lines = ASecondOfLines();
  auto owned = std::make_unique<BufferLink>();
  BufferLink* link = owned.get();
  app::AprsIsPort port(std::move(owned), "", "user N0CALL pass -1 vers SkyRelay 1\r\n",
                       "127.0.0.1:14580", -1, 0);
  uint64_t packets = 0;
  for (auto _ : state) {
    link->bytes = lines;
    link->next = 0;
    for (;;) {
      size_t budget = link::kMaxDrainBytes;
      app::InternetHappening h;
      do {
        h = port.Poll(0, budget);
        if (h.kind == app::InternetHappening::Kind::kPacket) ++packets;
      } while (h.kind != app::InternetHappening::Kind::kNone &&
               h.kind != app::InternetHappening::Kind::kMore);
      if (h.kind == app::InternetHappening::Kind::kNone) break;
    }
    benchmark::DoNotOptimize(port.TakeCounts());
  }
  benchmark::DoNotOptimize(packets);
  state.SetItemsProcessed(state.iterations() * 1000);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(lines.size()));
}
BENCHMARK(BM_ReadASecondOfServerLines);

}  // namespace
}  // namespace skyrelay
