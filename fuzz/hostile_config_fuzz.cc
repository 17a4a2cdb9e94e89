// A hostile SKYRELAY.INI and hostile traffic through the whole station on the fakes: the
// fuzz input is split into the configuration file and the bytes heard on the links and typed
// on the keyboard. Whatever the settings (names, values, paths, masks, numbers, encodings),
// the station must start or fail cleanly, stay inside its buffers, stay defined, keep its
// tables and its command buffer within bounds, and stop when asked.
//
// Input layout: two bytes (little-endian) give the length of the configuration file (cut to
// what the input holds); the file follows. The rest is chunks: one control byte (bits 0-1:
// COM1, COM2 or the keyboard; bits 2-4: the seconds the clock steps before the pass; bits
// 5-7, plus one, the chunk's length in units of 8 bytes), then the chunk's bytes, and one
// main-loop pass.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/station.h"
#include "tests/support/fake_platform.h"

using namespace skyrelay;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  size_t iniLength = data[0] | (static_cast<size_t>(data[1]) << 8);
  size_t at = 2;
  if (iniLength > size - at) iniLength = size - at;

  testing::FakePlatform fp;
  fp.config.contents = std::string(reinterpret_cast<const char*>(data + at), iniLength);
  at += iniLength;
  app::Station st(fp.platform);
  st.StartUp();
  // A configuration may end the run at start-up (a link that cannot be opened, say); it must
  // do so with an outcome, not by crashing.
  if (st.Ended()) {
    if (!st.outcome()) std::abort();
    return 0;
  }

  while (at < size && !st.Ended()) {
    const uint8_t control = data[at++];
    size_t length = (static_cast<size_t>(control >> 5) + 1) * 8;
    if (length > size - at) length = size - at;
    const std::string chunk(reinterpret_cast<const char*>(data + at), length);
    at += length;
    fp.clock.Advance((control >> 2) & 7);
    switch (control & 3) {
      case 0: fp.serial.line(1).Feed(chunk); break;
      case 1: fp.serial.line(2).Feed(chunk); break;
      default: fp.keyboard.Type(chunk); break;
    }
    st.RunPass();
    if (st.duplicates().entries().size() > repeater::DuplicateFilter::kCapacity) std::abort();
    if (st.commandBuffer().size() > app::kMaxCommandBytes) std::abort();
    // What the station wrote is not kept: memory stays bounded by one chunk's effects.
    fp.serial.line(1).TakeWritten();
    fp.serial.line(2).TakeWritten();
    fp.display.lines.clear();
  }
  // A stop from outside ends any run that is still going.
  if (!st.Ended()) {
    fp.events.stopRequested = true;
    st.RunPass();
    if (!st.Ended()) std::abort();
  }
  return 0;
}
