#include "link/link_port.h"

#include <array>

#include "config/parameter_table.h"
#include "app/station.h"

namespace skyrelay::link {

namespace {

struct PortSlots {
  int baud;
  int comPort;
  int mode;
};

constexpr std::array<PortSlots, 2> kSlots = {{
    {config::kBaudA, config::kComPortA, config::kPortA},
    {config::kBaudB, config::kComPortB, config::kPortB},
}};

constexpr int kRates[] = {75, 110, 150, 300, 600, 1200, 1800, 2400, 4800, 9600, 19200};

}  // namespace

int BaudRate(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  if (text.empty()) return 300;
  // Digits only. Leading zeros do not change the number, however many there are; past them,
  // more digits than the longest rate has cannot be a rate and are refused before the value
  // could overflow.
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
  }
  while (text.size() > 1 && text.front() == '0') text.remove_prefix(1);
  if (text.size() > 5) return 0;
  int value = 0;
  for (char c : text) value = value * 10 + (c - '0');
  for (int rate : kRates) {
    if (rate == value) return rate;
  }
  return 0;
}

void OpenLinkPort(app::Station& st, int index) {
  LinkPort& port = st.ports[index];
  const PortSlots& slots = kSlots[index];
  const Bytes com = st.parameters.value(slots.comPort);
  if (com != "1" && com != "2") return;
  int comNumber = com[0] - '0';

  const LinkPort& other = st.ports[1 - index];
  if (other.channel && other.comNumber == comNumber) {
    st.Fail("File already open", "COM" + com + " is already open for port " + other.letter);
    return;
  }

  const Bytes& baudText = st.parameters.value(slots.baud);
  int baud = BaudRate(baudText);
  if (baud == 0) {
    st.Fail("Bad file name", st.parameters.name(slots.baud) + " " + baudText +
                                 " is not a serial rate (75 to 19200)");
    return;
  }

  platform::OpenResult opened = st.platform.serial.Open(comNumber, baud);
  if (!opened.link) {
    platform::Failure failure = opened.failure;
    if (failure.message.empty()) failure.message = "Device unavailable";
    if (failure.detail.empty()) failure.detail = "COM" + com;
    st.Fail(std::move(failure));
    return;
  }
  port.channel = std::move(opened.link);
  port.comNumber = comNumber;
  port.rxBuffer.clear();
  port.discarding = false;

  if (st.parameters.value(slots.mode) == "TNC") {
    port.mode = LinkMode::kTnc;
    st.screen.WriteLine("COMPORT " + com + " OPENED FOR TNC MODE");
  } else {
    port.mode = LinkMode::kKiss;
    st.screen.WriteLine("COMPORT " + com + " OPENED FOR KISS MODE");
    SendKissSetup(st, index);
  }
}

void SendKissSetup(app::Station& st, int index) {
  // Sub-port 0 only (high nibble 0): TXDELAY 50 x 10 ms, persistence 63 (p = 0.25),
  // SLOTTIME 10 x 10 ms.
  static const char* const kSetup[] = {"\xC0\x01\x32\xC0", "\xC0\x02\x3F\xC0", "\xC0\x03\x0A\xC0"};
  for (const char* frame : kSetup) {
    if (st.Ended()) return;
    WritePortLine(st, index, std::string_view(frame, 4));
  }
}

void WritePortBytes(app::Station& st, int index, std::string_view bytes) {
  LinkPort& port = st.ports[index];
  if (st.Ended() || port.mode == LinkMode::kClosed || !port.channel) return;
  if (auto failure = port.channel->Write(bytes)) st.Fail(std::move(*failure));
}

void WritePortLine(app::Station& st, int index, std::string_view bytes) {
  // One write of the bytes and their CR, so the line end never strays from its line.
  Bytes line(bytes);
  line.push_back(kCr);
  WritePortBytes(st, index, line);
}

void ClosePorts(app::Station& st) {
  for (auto& port : st.ports) {
    if (port.channel) port.channel->Close();
    port.channel.reset();
  }
}

}  // namespace skyrelay::link
