// A link of the station (one entry of its port list, named by its letter): its settings, its
// mode, its open channel, its transmit queue and the frame or line being received. Opening with the KISS set-up, and
// writing through the small LinePort interface that the transmit fan-out uses (and tests
// record). Writes never wait for the link (see transmit_queue.h).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "link/transmit_queue.h"
#include "platform/failure.h"
#include "platform/serial.h"
#include "util/bytes.h"

namespace skyrelay::link {

// The kind of a link: closed, TNC text lines, or KISS frames (on a serial line, a
// pseudo-terminal or a TCP stream alike).
enum class LinkMode : int16_t { kClosed = 0, kTnc = 1, kKiss = -1 };

// What a link takes from the transmit fan-out: a KISS copy for each sub-port its mask enables,
// one line of monitor text, or nothing (a closed link).
enum class Takes { kNothing, kKissCopies, kMonitorText };
constexpr Takes TakesOf(LinkMode mode) {
  return mode == LinkMode::kKiss  ? Takes::kKissCopies
         : mode == LinkMode::kTnc ? Takes::kMonitorText
                                  : Takes::kNothing;
}

// The most bytes one drain takes from a port in a pass of the main loop; the rest waits for
// the next pass, so a flooded link cannot hold off the keyboard, the other port and the tick
// work. 8 KiB is over four seconds of the fastest serial rate (19200 baud), so a real line
// never fills it between two passes, and it is twice the longest frame or line the receiver
// keeps, so such a frame arriving whole is still taken in one pass.
constexpr size_t kMaxDrainBytes = 8 * 1024;
// The most bytes a drain takes between two looks at the timer and at a stop request; it also
// looks each time the bytes a read took in are used up.
constexpr size_t kTimerCheckBytes = 256;

// A link as configured: its letter and the texts of its COM port, baud rate and mode
// settings as read.
struct LinkSettings {
  Bytes comPort;   // COMPORTA / COMPORTB: "1" or "2" opens the link, anything else leaves it closed
  Bytes baudName;  // "BAUDA" / "BAUDB", named in the failure for a bad rate
  Bytes baud;      // BAUDA / BAUDB
  Bytes mode;      // PORTA / PORTB: "TNC" for text mode, anything else KISS
  Bytes subPortMask;  // the same PORTA / PORTB text, read by the fan-out per sub-port
  char letter = 'A';  // names the link on the console, in the event log and the metrics
};

// The PORTA / PORTB value that opens a link in TNC (monitor text) mode.
inline constexpr char kTncModeValue[] = "TNC";

// The mode start-up opens a link in, by its settings alone: closed unless COMPORTA/COMPORTB is
// "1" or "2", then TNC when PORTA/PORTB is "TNC", else KISS. (Opening may still fail.)
LinkMode PlannedMode(const LinkSettings& settings);

// Where one line of bytes goes: the bytes and one CR (never an LF) in one write.
class LinePort {
 public:
  virtual ~LinePort() = default;
  virtual std::optional<platform::Failure> WriteLine(std::string_view bytes) = 0;
  // A KISS frame, FEND to FEND: on a serial link a line like any other (the CR after the
  // closing FEND is the serial line's line end), on a network stream the frame alone.
  virtual std::optional<platform::Failure> WriteFrame(std::string_view frame) {
    return WriteLine(frame);
  }
};

class LinkPort : public LinePort {
 public:
  explicit LinkPort(char letter) : letter_(letter) {}

  char letter() const { return letter_; }  // OUTA:/OUTB:, SERA:/SERB:, "port":"A"
  LinkMode mode() const { return mode_; }
  Takes takes() const { return TakesOf(mode_); }
  bool open() const { return channel_ != nullptr; }
  int comNumber() const { return comNumber_; }

  // Takes ownership of an opened channel for COM `comNumber` in `mode`.
  void Attach(std::unique_ptr<platform::SerialLink> channel, int comNumber, LinkMode mode);
  // Writes the bytes alone, unchanged, as one unit of the transmit queue (after any echo
  // still held); nothing on a closed port. Only a real write error is a failure: bytes the
  // link does not take now wait in the queue, and a unit the queue cannot hold is dropped.
  std::optional<platform::Failure> WriteBytes(std::string_view bytes);
  std::optional<platform::Failure> WriteLine(std::string_view bytes) override;
  std::optional<platform::Failure> WriteFrame(std::string_view frame) override;
  // Holds a byte to echo; the held bytes go out as one write before anything else is
  // written to the port, at FlushEcho, or once kMaxDrainBytes are held.
  std::optional<platform::Failure> Echo(unsigned char b);
  std::optional<platform::Failure> FlushEcho();
  // Writes what waits in the transmit queue as far as the link takes it now.
  std::optional<platform::Failure> Flush();
  const TransmitQueue& queue() const { return queue_; }
  // The count of an episode of dropped units that has just ended (see TransmitQueue).
  std::optional<uint64_t> TakeEndedDrops() { return queue_.TakeEndedEpisode(); }
  // The count of the current episode, ended or not; 0 when nothing was dropped.
  uint64_t TakeOpenDrops() { return queue_.TakeOpenEpisode(); }
  // Takes one waiting byte; kNone on a closed port.
  platform::ReadResult Read();
  // Bytes the link has taken in and Read hands out next without going to the device.
  size_t Buffered() const { return channel_ ? channel_->Buffered() : 0; }
  // Closes the channel; nothing is read from or written to the port after.
  void Close();
  // False while a link that comes back by itself is down.
  bool up() const { return channel_ && channel_->Up(); }
  // The link went down: the frame or line being received is cut off there, held echo and
  // everything waiting to go out are dropped (what waited counts as dropped frames).
  void Lost();

  // The frame or line being received, and whether the rest of an over-long one is being
  // skipped (see receive.h).
  Bytes rxBuffer;
  bool discarding = false;

 private:
  char letter_;
  LinkMode mode_ = LinkMode::kClosed;
  std::unique_ptr<platform::SerialLink> channel_;  // null while closed
  TransmitQueue queue_;
  Bytes echo_;  // echoed bytes not yet written
  int comNumber_ = 0;  // 1 or 2 once opened: no other link may take the same COM port
};

// The serial driver's rate for the baud rate text: blanks around it ignored, empty = 300, and
// only 75, 110, 150, 300, 600, 1200, 1800, 2400, 4800, 9600 and 19200 accepted. 0 otherwise.
int BaudRate(std::string_view text);

struct OpenedLink {
  Bytes line;  // "COMPORT n OPENED FOR ... MODE"; empty when the port stays closed or failed
  std::optional<platform::Failure> failure;
  // Opened, but a link that comes back by itself is not up yet: why.
  std::optional<Bytes> down;
};

// Opens `port` from its settings. A COM port text that is not exactly "1" or "2" leaves it
// closed without reading the other settings. Failures: "File already open" (the COM port of
// another open link among `ports`, which may hold `port` itself), "Bad file name" (rate), or
// the platform's open failure ("Device unavailable", ...).
OpenedLink OpenLinkPort(LinkPort& port, std::span<const LinkPort> ports,
                        const LinkSettings& settings, platform::SerialPorts& serial);

// Writes the three KISS parameter frames (TXDELAY 50, P 63, SLOTTIME 10), each as a frame:
// C0 01 32 C0 0D C0 02 3F C0 0D C0 03 0A C0 0D on a serial line, without the CRs on a
// network stream. Stops at a failed write.
std::optional<platform::Failure> SendKissSetup(LinePort& port);

// The console lines of a link that went down ("PORT A: LINK LOST, RECONNECTING: " and why)
// and of its return ("PORT A: LINK BACK: " and the link's name), both begun by kLinkLineStart.
inline constexpr char kLinkLineStart[] = "PORT ";
Bytes LinkLostLine(char letter, std::string_view detail);
Bytes LinkBackLine(char letter, std::string_view detail);

}  // namespace skyrelay::link
