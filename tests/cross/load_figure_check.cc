// Checks the station's 64-bit-significand arithmetic against an exact reference on whatever
// host it is built for: every whole counter 0..10^6 over the usual intervals, random
// single-precision counters and intervals, and the whole-multiple test over a day of seconds.
// The reference rounds exact rational results with 128-bit integers; where the host's long
// double has a 64-bit significand (x86-64) it is compared as well. A 32-bit target (armhf)
// has no 128-bit integer: there the program only computes the station's results, and the
// digest line it prints ("digest D over N results", printed on every host) must equal the
// digest of a host that checked them against the reference.
// Prints "N passed, M failed" and exits 1 on any mismatch.
#include <bit>
#include <cfloat>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <initializer_list>

#include "util/load_figure.h"

namespace {

// FNV-1a over every result the station gave, in order.
uint64_t digest = 0xCBF29CE484222325u;
uint64_t results = 0;
void Mix(uint32_t bits) {
  for (int i = 0; i < 4; ++i) {
    digest ^= (bits >> (8 * i)) & 0xFF;
    digest *= 0x100000001B3u;
  }
  ++results;
}

#if defined(__SIZEOF_INT128__)
constexpr bool kHasReference = true;
using U128 = unsigned __int128;

int BitLength(U128 v) {
  int n = 0;
  while (v != 0) {
    ++n;
    v >>= 1;
  }
  return n;
}

// A positive dyadic value mantissa * 2^exponent; mantissa 0 is zero.
struct Dyadic {
  U128 mantissa;
  int exponent;
};

// num / den * 2^e2, exactly, rounded to `bits` significant bits, to nearest, ties to even.
// num and den are below 2^80; the scaling keeps every intermediate below 2^128.
Dyadic RoundRational(U128 num, U128 den, int e2, int bits) {
  if (num == 0) return {0, 0};
  // Pick k with 2^(bits-1) <= num * 2^k / den < 2^bits.
  int k = (bits - 1) - (BitLength(num) - BitLength(den));
  for (;;) {
    U128 n = k >= 0 ? num << k : num;
    U128 d = k >= 0 ? den : den << -k;
    U128 q = n / d;
    if (q < (U128{1} << (bits - 1))) {
      ++k;
      continue;
    }
    if (q >= (U128{1} << bits)) {
      --k;
      continue;
    }
    U128 r = n % d;
    int exponent = e2 - k;
    if (2 * r > d || (2 * r == d && (q & 1) != 0)) {
      ++q;
      if (q == (U128{1} << bits)) {
        q >>= 1;
        ++exponent;
      }
    }
    return {q, exponent};
  }
}

Dyadic FromFloat(float x) {
  uint32_t b = std::bit_cast<uint32_t>(x);
  int field = static_cast<int>(b >> 23 & 0xFF);
  uint32_t m = b & 0x7FFFFF;
  if (field == 0) return {m, -149};
  return {m | 0x800000u, field - 150};
}

Dyadic FloorOf(Dyadic v) {
  if (v.exponent >= 0 || v.mantissa == 0) return v;
  if (-v.exponent >= 128) return {0, 0};
  return {v.mantissa >> -v.exponent, 0};
}

// Single precision nearest to a 64-bit value (the figures are 0 or at least 0.1, never in
// the subnormal range); *ok false when they are.
float ToSingle(Dyadic v, bool* ok) {
  if (v.mantissa == 0) return 0;
  Dyadic s = RoundRational(v.mantissa, 1, v.exponent, 24);
  int top = s.exponent + 23;
  if (top > 127) return INFINITY;
  if (top < -126) {
    *ok = false;
    return 0;
  }
  return std::ldexp(static_cast<float>(static_cast<uint32_t>(s.mantissa)), s.exponent);
}

// The load figure computed exactly and rounded as the station rounds it. Positive finite
// interval, non-negative finite counter.
float ReferenceFigure(float counter, float interval, bool* ok) {
  Dyadic c = FromFloat(counter), b = FromFloat(interval);
  if (c.mantissa == 0) return 0;
  // a = c*3 and d = 120*B are exact (26 and 31 significant bits); q rounds their ratio.
  Dyadic q = RoundRational(c.mantissa * 3, b.mantissa * 120, c.exponent - b.exponent, 64);
  Dyadic p = RoundRational(q.mantissa * 1000, 1, q.exponent, 64);
  Dyadic r = FloorOf(p);
  if (r.mantissa == 0) return 0;
  Dyadic f = RoundRational(r.mantissa, 10, r.exponent, 64);
  return ToSingle(f, ok);
}

bool ReferenceWhole(float tickSecond, float interval) {
  Dyadic t = FromFloat(tickSecond), b = FromFloat(interval);
  if (t.mantissa == 0) return true;
  Dyadic q = RoundRational(t.mantissa, b.mantissa, t.exponent - b.exponent, 64);
  if (q.exponent >= 0) return true;
  if (-q.exponent >= 64) return false;  // a 64-bit mantissa: 0 < q < 1
  return (q.mantissa & ((U128{1} << -q.exponent) - 1)) == 0;
}
#else
constexpr bool kHasReference = false;
float ReferenceFigure(float, float, bool* ok) {
  *ok = false;
  return 0;
}
bool ReferenceWhole(float, float) { return false; }
#endif

#if LDBL_MANT_DIG == 64
constexpr bool kHostExtended = true;
float HostFigure(float counter, float interval) {
  long double a = static_cast<long double>(counter) * 3.0L;
  long double d = 120.0L * static_cast<long double>(interval);
  long double q = a / d;
  long double r = floorl(q * 1000.0L);
  return static_cast<float>(r / 10.0L);
}
#else
constexpr bool kHostExtended = false;
float HostFigure(float, float) { return 0; }
#endif

uint64_t passed = 0, failed = 0;

bool Same(float x, float y) { return std::bit_cast<uint32_t>(x) == std::bit_cast<uint32_t>(y); }

void CheckFigure(float counter, float interval) {
  float got = skyrelay::util::LoadFigure(counter, interval);
  Mix(std::bit_cast<uint32_t>(got));
  if (!kHasReference) return;
  bool ok = true;
  float want = ReferenceFigure(counter, interval, &ok);
  bool good = ok && Same(got, want);
  if (kHostExtended) good = good && Same(HostFigure(counter, interval), want);
  if (good) {
    ++passed;
    return;
  }
  if (++failed <= 20) {
    std::printf("MISMATCH LoadFigure(%.9g, %.9g): station %.9g reference %.9g host %.9g\n",
                counter, interval, got, want, HostFigure(counter, interval));
  }
}

void CheckWhole(float tickSecond, float interval) {
  bool got = skyrelay::util::IsWholeMultiple(tickSecond, interval);
  Mix(got ? 1 : 0);
  if (!kHasReference) return;
  bool want = ReferenceWhole(tickSecond, interval);
  if (got == want) {
    ++passed;
  } else if (++failed <= 20) {
    std::printf("MISMATCH IsWholeMultiple(%.9g, %.9g): reference %d\n", tickSecond, interval,
                want);
  }
}

uint64_t state = 0x9E3779B97F4A7C15u;
uint64_t Next() {  // splitmix64
  uint64_t z = (state += 0x9E3779B97F4A7C15u);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
  return z ^ (z >> 31);
}
// A random positive finite single (subnormals included).
float RandomPositive() {
  for (;;) {
    float f = std::bit_cast<float>(static_cast<uint32_t>(Next()) & 0x7FFFFFFFu);
    if (std::isfinite(f) && f != 0) return f;
  }
}

}  // namespace

int main() {
  // Every whole counter over the usual intervals.
  for (float interval : {1.0f, 60.0f, 600.0f, 3600.0f, 7000.0f}) {
    for (uint32_t c = 0; c <= 1'000'000; ++c) CheckFigure(static_cast<float>(c), interval);
  }
  // Random counters and intervals of every magnitude, and realistic ones.
  // Each draw is its own statement: the order in which a compiler evaluates the operands of
  // one expression differs between targets, and every target must check the same values.
  for (int i = 0; i < 1'000'000; ++i) {
    float counter = RandomPositive();
    float interval = RandomPositive();
    CheckFigure(counter, interval);
  }
  for (int i = 0; i < 1'000'000; ++i) {
    float whole = static_cast<float>(Next() % 20'000'000);
    float counter = whole / ((Next() & 1) != 0 ? 1.0f : 8.0f);
    float interval = static_cast<float>(1 + Next() % 86400);
    CheckFigure(counter, interval);
  }
  // The whole-multiple test over every second of the day.
  for (float interval : {1.0f, 7.0f, 60.0f, 600.0f, 7000.0f, 0.1f, 0.3f, 2.5f, 1e-3f, 86399.5f}) {
    for (uint32_t t = 0; t < 86400; ++t) CheckWhole(static_cast<float>(t), interval);
  }
  for (int i = 0; i < 200'000; ++i) {
    float tickSecond = static_cast<float>(Next() % 86400);
    CheckWhole(tickSecond, RandomPositive());
  }
  std::printf("digest %016" PRIx64 " over %" PRIu64 " results\n", digest, results);
  std::printf("%" PRIu64 " passed, %" PRIu64 " failed\n", passed, failed);
  return failed == 0 ? 0 : 1;
}
