// Well-formed AX.25 UI frames built from the fuzz input, heard by a started station on fakes
// with every repeat rule, the tracker check, duplicate suppression and identification on.
// Every frame the station writes to a KISS link must itself be well-formed AX.25: whatever
// the rules do to a valid frame, nothing invalid goes on the air; and a repeat carries the
// information field of the frame heard, byte for byte (an identification carries the
// beacon's). Paths of nine to fifteen entries are heard too, and must never go out. A frame
// that breaks a rule aborts with the reason and the frame in hex.
//
// Input layout, one frame after the other until the input runs out:
//   control byte: bits 0-2 the seconds the clock steps first, bit 3 COM1 or COM2, bits 4-7
//     the KISS sub-port;
//   path byte: bits 0-3 the number of digipeater entries (0 to 15), bits 4-7 how many of the
//     first ones are marked repeated (modulo entries + 1);
//   one address item for the destination, the source and each entry (see Address below);
//   information length byte, then that many information bytes (FEND, which would end the
//     KISS frame early, is read as a blank).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/station.h"
#include "fuzz/station_ini.h"
#include "tests/support/fake_platform.h"
#include "tests/support/frame_builder.h"
#include "tests/support/hex.h"

using namespace skyrelay;

namespace {


// Reads the fuzz input byte by byte; 0 once it has run out (and `done` tells).
struct Reader {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  bool done() const { return at >= size; }
  uint8_t Next() { return at < size ? data[at++] : 0; }
};

// One call as text ("WIDE3-2"), from a selector byte and the bytes after it: the own call and
// the aliases with any SSID, flood and trace aliases with any digit and SSID (1-7 hops, 0
// the last hop, 8-15 a direction), a GPS destination, or a call of 1 to 6 letters and digits.
constexpr const char* kNamed[] = {"OWN",   "RELAY", "LOCAL", "RLY", "GPS", "GPSC",
                                  "APRS",  "TRACE", "WIDE",  "WI",  "E1",  "S2"};
constexpr std::string_view kCallChars = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

std::string CallText(Reader& in) {
  const uint8_t selector = in.Next();
  const uint8_t detail = in.Next();
  const int ssid = detail >> 4;
  std::string call;
  switch (selector % 4) {
    case 0:  // a named call
      call = kNamed[(selector >> 2) % (sizeof kNamed / sizeof kNamed[0])];
      break;
    case 1:  // a hop alias with a digit after it (or none)
    case 2: {
      call = selector % 4 == 1 ? "WIDE" : "TRACE";
      const int digit = detail & 0x0F;
      if (digit <= 9) call += static_cast<char>('0' + digit);
      break;
    }
    default: {  // any valid call
      const int length = 1 + (selector >> 2) % 6;
      for (int i = 0; i < length; ++i) call += kCallChars[in.Next() % 36];
      break;
    }
  }
  if (ssid != 0) call += "-" + std::to_string(ssid);
  return call;
}

// The frame the input describes, or empty when the input ran out before it was whole.
Bytes NextFrame(Reader& in, int subPort) {
  const uint8_t pathByte = in.Next();
  const int entries = pathByte & 0x0F;
  const int repeated = (pathByte >> 4) % (entries + 1);
  Bytes frame;
  frame.push_back('\xC0');
  frame.push_back(static_cast<char>(subPort << 4));
  frame += testing::Address(CallText(in));
  frame += testing::Address(CallText(in), false, entries == 0);
  for (int i = 0; i < entries; ++i) {
    frame += testing::Address(CallText(in), i < repeated, i == entries - 1);
  }
  frame += "\x03\xF0";
  const int length = in.Next();
  for (int i = 0; i < length; ++i) {
    const char b = static_cast<char>(in.Next());
    frame.push_back(b == '\xC0' ? ' ' : b);
  }
  frame.push_back('\xC0');
  if (in.done()) return Bytes();
  return frame;
}

// The information field of a well-formed frame: after the first 03 F0, up to the closing FEND.
std::string_view InformationOf(std::string_view frame) {
  size_t pair = frame.find(std::string_view("\x03\xF0", 2));
  if (pair == std::string_view::npos || frame.size() < pair + 3) return {};
  return frame.substr(pair + 2, frame.size() - pair - 3);
}

// Why `written` (one KISS write: a frame and the CR after it) is not a well-formed AX.25 UI
// frame, or empty when it is.
std::string Invalid(std::string_view written) {
  if (written.size() < 2 || written.back() != '\r') return "no CR after the frame";
  std::string_view frame = written.substr(0, written.size() - 1);
  if (frame.size() < 2 + 14 + 2 + 1) return "shorter than two addresses, 03 F0 and FENDs";
  if (frame.front() != '\xC0' || frame.back() != '\xC0') return "not FEND to FEND";
  if ((frame[1] & 0x0F) != 0) return "not a KISS data frame";
  const std::string_view body = frame.substr(2, frame.size() - 3);
  if (body.find('\xC0') != std::string_view::npos) return "FEND inside the frame";

  size_t at = 0;
  int addresses = 0;
  bool repeatedSoFar = true;  // the H bits of the path entries seen so far were all set
  for (;;) {
    if (at + 7 > body.size()) return "addresses run off the frame";
    const std::string_view field = body.substr(at, 7);
    bool blankSeen = false;
    for (int i = 0; i < 6; ++i) {
      const auto b = static_cast<uint8_t>(field[i]);
      const char c = static_cast<char>(b >> 1);
      if (b & 1) return "end bit in a call byte";
      if (c == ' ') {
        blankSeen = true;
        continue;
      }
      if (blankSeen) return "character after a blank in a call";
      if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return "call character not A-Z 0-9";
    }
    if (static_cast<uint8_t>(field[0]) == 0x40) return "empty call";
    const auto ssidByte = static_cast<uint8_t>(field[6]);
    if ((ssidByte & 0x60) != 0x60) return "reserved bits of an SSID byte clear";
    ++addresses;
    if (addresses > 2) {
      const bool h = ssidByte & 0x80;
      if (h && !repeatedSoFar) return "repeated entry after one not repeated";
      repeatedSoFar = repeatedSoFar && h;
    }
    at += 7;
    if (ssidByte & 1) break;
  }
  if (addresses < 2) return "end bit on the destination";
  if (addresses - 2 > 8) return "more than eight digipeater entries";
  if (body.substr(at, 2) != std::string_view("\x03\xF0", 2)) return "no 03 F0 after the addresses";
  return "";
}

// Every frame written carries the information field of `heard`, the frame just heard, unless
// it is one of the station's own (startup frame, identification), which begin with `ownHeader`
// after the command byte.
void CheckWrites(testing::FakeLine& line, std::string_view ownHeader, std::string_view heard) {
  for (const std::string& written : line.writes) {
    std::string why = Invalid(written);
    std::string_view frame = std::string_view(written).substr(0, written.size() - 1);
    bool own = frame.substr(2, ownHeader.size()) == ownHeader;
    if (why.empty() && !own && InformationOf(frame) != InformationOf(heard)) {
      why = "information field changed";
    }
    if (!why.empty()) {
      std::fprintf(stderr, "invalid frame sent (%s): %s\n", why.c_str(),
                   testing::ToHex(written).c_str());
      std::abort();
    }
  }
  line.TakeWritten();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  testing::FakePlatform fp;
  fp.config.contents = fuzzing::kFuzzStationIni;
  app::Station st(fp.platform);
  st.StartUp();
  if (st.Ended()) std::abort();
  const std::string_view ownHeader = std::string_view(st.config().uiHeader).substr(2);
  // The KISS set-up frames (command bytes 1 to 3) are not AX.25; the startup beacon is.
  for (int com : {1, 2}) {
    testing::FakeLine& line = fp.serial.line(com);
    std::erase_if(line.writes, [](const std::string& w) {
      return w.size() == 5 && w[1] >= 1 && w[1] <= 3;
    });
    CheckWrites(line, ownHeader, {});
  }

  Reader in{data, size};
  while (!in.done()) {
    const uint8_t control = in.Next();
    Bytes frame = NextFrame(in, control >> 4);
    if (frame.empty()) break;
    fp.clock.Advance(control & 7);
    fp.serial.line((control & 8) ? 2 : 1).Feed(frame);
    st.RunPass();
    if (st.Ended()) std::abort();
    if (st.duplicates().entries().size() > repeater::DuplicateFilter::kCapacity) std::abort();
    CheckWrites(fp.serial.line(1), ownHeader, frame);
    CheckWrites(fp.serial.line(2), ownHeader, frame);
    fp.display.lines.clear();
  }
  return 0;
}
