// Arbitrary byte streams through the KISS drain and the whole digipeater engine of a
// started station on fakes, with every repeat rule, the tracker check, duplicate
// suppression and identification switched on. The station must stay inside its buffers,
// stay defined, never end itself, and keep its tables within their bounds.
//
// Input layout: a sequence of chunks. Each chunk starts with one control byte: bit 0 picks
// COM1 or COM2, bits 1-3 the seconds the clock steps before the pass (ticks, aging and
// identification), bits 4-7 (plus one) the chunk's length in units of 16 bytes. The bytes
// of the chunk are fed to that line and one main-loop pass runs.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/station.h"
#include "tests/support/fake_platform.h"

using namespace skyrelay;

namespace {

// Every rule has something to claim: own call, two aliases, flood and trace aliases, all
// eight directions, a tracker compression method, both links KISS with masks that send on
// several sub-ports, a hold time and an identification interval.
constexpr const char* kIni =
    "MYCALL OWN-1\r\n"
    "MYALIAS RELAY\r\n"
    "MYALIAS3 LOCAL-7\r\n"
    "UIFLOOD WIDE\r\n"
    "UITRACE TRACE\r\n"
    "UINORTH RLY,WIDE2-2\r\n"
    "UISOUTH S1,S2,S3\r\n"
    "UIEAST E1\r\n"
    "UIWEST WIDE3-3\r\n"
    "UINORTHW A,B,C,D,E,F,G,H\r\n"
    "UISOUTHW SW-15\r\n"
    "UIEASTW ,X\r\n"
    "UIWESTW TRACE7-7\r\n"
    "GPSCOMPRESS CST\r\n"
    "COMPORTA 1\r\n"
    "PORTA 2102\r\n"
    "COMPORTB 2\r\n"
    "PORTB 0000000000000002\r\n"
    "HOLD 5\r\n"
    "B 7\r\n"
    "BT FUZZ\r\n"
    "BP WIDE1-1\r\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  testing::FakePlatform fp;
  fp.config.contents = kIni;
  app::Station st(fp.platform);
  st.StartUp();
  if (st.Ended()) std::abort();

  size_t at = 0;
  while (at < size) {
    uint8_t control = data[at++];
    size_t length = (static_cast<size_t>(control >> 4) + 1) * 16;
    if (length > size - at) length = size - at;
    int com = (control & 1) ? 2 : 1;
    fp.clock.Advance((control >> 1) & 7);
    fp.serial.line(com).Feed(std::string(reinterpret_cast<const char*>(data + at), length));
    at += length;
    st.RunPass();
    if (st.Ended()) std::abort();
    if (st.duplicates().entries().size() > 60) std::abort();
    // What the station wrote is not kept: memory stays bounded by one chunk's effects.
    fp.serial.line(1).TakeWritten();
    fp.serial.line(2).TakeWritten();
    fp.display.lines.clear();
  }
  return 0;
}
