// A serial link of the station (port A or B): its mode, its open channel and the frame or
// line being received. Opening, the KISS set-up and the two ways of writing to a port.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "ax25/bytes.h"
#include "platform/serial.h"

namespace skyrelay::control {
struct Station;
}

namespace skyrelay::link {

enum class LinkMode : int16_t { kClosed = 0, kTnc = 1, kKiss = -1 };

struct LinkPort {
  char letter = 'A';  // "A" or "B": the console prefixes OUTA:/OUTB:, SERA:/SERB:
  LinkMode mode = LinkMode::kClosed;
  std::unique_ptr<platform::SerialLink> channel;  // null while closed
  Bytes rxBuffer;
};

constexpr int kPortA = 0;
constexpr int kPortB = 1;

// Opens port `index` (kPortA/kPortB) from its COM port, baud rate and mode slots, shows the
// "COMPORT n OPENED FOR ... MODE" line and sends the KISS set-up to a KISS port. A port whose
// COM port value is not exactly "1" or "2" stays closed. Failures end the station.
void OpenLinkPort(control::Station& st, int index);

// Writes the three KISS parameter frames (TXDELAY 50, P 63, SLOTTIME 10), each as a line.
void SendKissSetup(control::Station& st, int index);

// Writes the bytes alone / the bytes followed by CR. A failed write ends the station.
void WritePortBytes(control::Station& st, int index, std::string_view bytes);
void WritePortLine(control::Station& st, int index, std::string_view bytes);

// Closes both ports (those that are open).
void ClosePorts(control::Station& st);

}  // namespace skyrelay::link
