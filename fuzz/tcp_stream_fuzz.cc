// Arbitrary bytes from a KISS TCP server, cut by losses and returns of the connection, through
// a started station on fakes: port A a network stream that goes down and comes back, port B a
// serial link, and a server that at times stops reading. The station must stay inside its
// buffers, stay defined, never end itself, keep its queues within their bounds, and put
// nothing on a link while it is down.
//
// Input layout: a sequence of chunks. Each chunk starts with one control byte: bits 0-1 the
// event before the chunk (0 none, 1 the connection is lost, 2 it comes back, 3 the server's
// room to read toggles between none and all), bit 2 picks port A or port B for the bytes,
// bit 3 steps the clock one second, bits 4-7 (plus one) the chunk's length in units of 16
// bytes. The chunk's bytes are fed to the chosen line and one main-loop pass runs.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/station.h"
#include "fuzz/station_ini.h"
#include "tests/support/fake_platform.h"

using namespace skyrelay;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  testing::FakePlatform fp;
  fp.config.contents = fuzzing::kFuzzStationIni;
  fp.serial.line(1).network = true;
  app::Station st(fp.platform);
  st.StartUp();
  if (st.Ended()) std::abort();
  testing::FakeLine& tcp = fp.serial.line(1);

  size_t at = 0;
  bool down = false;
  while (at < size) {
    uint8_t control = data[at++];
    size_t length = (static_cast<size_t>(control >> 4) + 1) * 16;
    if (length > size - at) length = size - at;
    switch (control & 3) {
      case 1:
        if (!down) tcp.Lose("COM1 (tcp:127.0.0.1:8001): Connection reset by peer");
        down = true;
        break;
      case 2:
        if (down) tcp.Return("COM1 (tcp:127.0.0.1:8001)");
        down = false;
        break;
      case 3:
        if (tcp.room) {
          tcp.room.reset();
        } else {
          tcp.room = 0;
        }
        break;
    }
    if (control & 8) fp.clock.Advance(1);
    const std::string bytes(reinterpret_cast<const char*>(data + at), length);
    at += length;
    size_t writtenBefore = tcp.written.size();
    bool wasDown = !tcp.up;
    if (control & 4) {
      fp.serial.line(2).Feed(bytes);
    } else if (!down) {
      tcp.Feed(bytes);  // a connection that is down brings nothing
    }
    st.RunPass();
    if (st.Ended()) std::abort();
    if (wasDown && !tcp.up && tcp.written.size() != writtenBefore) std::abort();
    for (size_t port = 0; port < st.portCount(); ++port) {
      const link::LinkPort& p = st.port(static_cast<int>(port));
      if (p.queue().size() > p.queue().bound()) std::abort();
    }
    if (st.duplicates().entries().size() > 60) std::abort();
    tcp.TakeWritten();
    fp.serial.line(2).TakeWritten();
    fp.display.lines.clear();
  }
  return 0;
}
