// Bytes as the keyboard reads them, from a terminal or from a pipe, through the key decoder
// into the operator console of a started station on fakes. Every key is one byte or NUL and
// a scan code; typing never touches the log rows or moves the log cursor; the command row
// always shows exactly "CMD:", the tail of the command that fits and one blank, then blanks;
// Enter leaves the whole row blank; only END stops the station.
//
// Input layout: the first byte's bit 0 picks the terminal (1) or a pipe (0). Then chunks: one
// control byte (bits 0-5, plus one: the chunk's length; bit 6: the wait for the rest of an
// escape sequence runs out after it), then the chunk's bytes. The input's end settles what
// is left.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/station.h"
#include "platform/display.h"
#include "platform/posix/key_decoder.h"
#include "tests/support/fake_platform.h"
#include "util/bytes.h"

using namespace skyrelay;
using platform::posix::KeyDecoder;

namespace {

constexpr int kLogRows = 24;
constexpr int kCommandRow = 25;

struct Console {
  Console() {
    fp.config.contents = "MYCALL OWN-1\r\nHOLD 30\r\nBT hi\r\n";
    st.StartUp();
    if (st.Ended()) std::abort();
  }

  // One decoded key into the console, and what must hold after it. False once stopped.
  bool Key(const std::string& key) {
    if (key.empty() || key.size() > 2 || (key.size() == 2 && key[0] != '\0')) std::abort();
    std::array<Bytes, kLogRows> before;
    for (int row = 1; row <= kLogRows; ++row) before[row - 1] = st.screen().RowText(row);
    const int logRow = st.screen().row(), logColumn = st.screen().column();
    const bool end = key == "\r" && UpperAscii(st.commandBuffer()) == "END";

    fp.keyboard.Press(key);
    if (st.PollKeyboard() != (key == "\x08" ? "" : key)) std::abort();
    if (st.Ended() != end) std::abort();
    if (end) return false;
    if (st.commandBuffer().size() > app::kMaxCommandBytes) std::abort();

    const Bytes row = st.screen().RowText(kCommandRow);
    if (key == "\r") {
      // A command has run: its answers went to the log, and the command row is blank.
      if (row != Bytes(platform::kScreenColumns, ' ')) std::abort();
      return true;
    }
    for (int row = 1; row <= kLogRows; ++row) {
      if (st.screen().RowText(row) != before[row - 1]) std::abort();
    }
    if (st.screen().row() != logRow || st.screen().column() != logColumn) std::abort();
    const Bytes& command = st.commandBuffer();
    const size_t room = platform::kScreenColumns - 5;
    const size_t from = command.size() > room ? command.size() - room : 0;
    Bytes shown = "CMD:" + command.substr(from) + " ";
    shown.resize(platform::kScreenColumns, ' ');
    if (row != shown) std::abort();
    fp.display.lines.clear();
    return true;
  }

  testing::FakePlatform fp;
  app::Station st{fp.platform};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  KeyDecoder decoder((data[0] & 1) ? KeyDecoder::Source::kTerminal : KeyDecoder::Source::kPipe);
  Console console;
  size_t at = 1;
  for (;;) {
    const bool last = at >= size;
    bool flush = last;
    if (!last) {
      const uint8_t control = data[at++];
      size_t length = static_cast<size_t>(control & 0x3F) + 1;
      if (length > size - at) length = size - at;
      decoder.Feed(std::string_view(reinterpret_cast<const char*>(data + at), length));
      at += length;
      flush = control & 0x40;
    }
    // Every key the bytes complete goes to the console; a held unfinished one waits.
    for (std::string key = decoder.Next(flush); !key.empty(); key = decoder.Next(flush)) {
      if (!console.Key(key)) return 0;
    }
    if (decoder.heldBytes() > 4096) std::abort();
    if (last) break;
  }
  if (decoder.HasKey()) std::abort();
  return 0;
}
