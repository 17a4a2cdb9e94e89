// A fuzz target with one planted fault: every input of one byte or more converts a double
// far beyond int's range to int, which is undefined behaviour and nothing else. The fuzz
// runner's self-test runs it and expects the run to fail with the input saved, as it would
// for a memory error; a build that lets UBSan report and carry on passes it instead.
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t*, size_t size) {
  volatile double scale = 3.77778e+35;
  volatile int converted = static_cast<int>(scale * static_cast<double>(size));
  (void)converted;
  return 0;
}
