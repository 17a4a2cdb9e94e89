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
#include "fuzz/station_ini.h"
#include "tests/support/fake_platform.h"

using namespace skyrelay;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  testing::FakePlatform fp;
  fp.config.contents = fuzzing::kFuzzStationIni;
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
