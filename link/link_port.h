// A serial link of the station (port A or B): its mode, its open channel and the frame or
// line being received. Opening, the KISS set-up and the two ways of writing to a port.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "util/bytes.h"
#include "platform/serial.h"

namespace skyrelay::app {
struct Station;
}

namespace skyrelay::link {

enum class LinkMode : int16_t { kClosed = 0, kTnc = 1, kKiss = -1 };

struct LinkPort {
  char letter = 'A';  // "A" or "B": the console prefixes OUTA:/OUTB:, SERA:/SERB:
  LinkMode mode = LinkMode::kClosed;
  std::unique_ptr<platform::SerialLink> channel;  // null while closed
  int comNumber = 0;  // 1 or 2 once opened: the second link may not take the same COM port
  Bytes rxBuffer;
  // Set while the rest of an over-long frame or line is being skipped (see receive.h).
  bool discarding = false;
};

constexpr int kPortA = 0;
constexpr int kPortB = 1;

// The serial driver's rate for the baud rate text: blanks around it ignored, empty = 300, and
// only 75, 110, 150, 300, 600, 1200, 1800, 2400, 4800, 9600 and 19200 accepted. 0 otherwise.
int BaudRate(std::string_view text);

// Opens port `index` (kPortA/kPortB) from its COM port, baud rate and mode slots, shows the
// "COMPORT n OPENED FOR ... MODE" line and sends the KISS set-up to a KISS port. A port whose
// COM port value is not exactly "1" or "2" stays closed and its other slots are not read.
// Failures end the station: "Bad file name" (rate), "File already open" (the COM port of the
// other link), or the platform's open failure ("Device unavailable", ...).
void OpenLinkPort(app::Station& st, int index);

// Writes the three KISS parameter frames (TXDELAY 50, P 63, SLOTTIME 10), each as a line:
// C0 01 32 C0 0D C0 02 3F C0 0D C0 03 0A C0 0D on the wire.
void SendKissSetup(app::Station& st, int index);

// The line end: what WritePortLine adds and what closes a line from a TNC-mode link.
constexpr char kCr = '\x0D';

// Writes the bytes alone / the bytes followed by one CR (never an LF), unchanged. Nothing
// happens on a closed port or once the run has ended; a failed write ends the station.
void WritePortBytes(app::Station& st, int index, std::string_view bytes);
void WritePortLine(app::Station& st, int index, std::string_view bytes);

// Closes both ports (those that are open); nothing is read from or written to them after.
void ClosePorts(app::Station& st);

}  // namespace skyrelay::link
