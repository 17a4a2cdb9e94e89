#include "repeater/intake.h"

#include "ax25/address.h"
#include "ax25/monitor.h"
#include "config/parameter_table.h"
#include "app/station.h"
#include "link/link_port.h"
#include "repeater/rules.h"
#include "repeater/tracker.h"

namespace skyrelay::repeater {

void IntakeFrame(app::Station& st, std::string_view frame) {
  // Only UI frames (control 03, PID F0) are the station's business; the pair may stand
  // anywhere and its first occurrence fixes where the information field begins.
  int uiPair = ax25::FindUiPair(frame);
  if (uiPair == 0) return;

  Bytes text = ax25::FormatMonitorText(frame);
  st.screen.WriteLine("");
  st.screen.WriteLine(" IN:" + text);

  // Every frame heard is copied to the text-mode links, whichever link it came in on.
  for (int port : {link::kPortA, link::kPortB}) {
    if (st.ports[port].mode != link::LinkMode::kTnc) continue;
    link::WritePortLine(st, port, text + "\n");
    if (st.Ended()) return;
  }

  // A frame holding the pair has at least two bytes, so the command byte is there.
  st.hop.subPort = static_cast<int16_t>((At(frame, 2) & 0xF0) / 16);
  st.portCounters[st.hop.subPort] += 1;
  st.hop.infoPosition = static_cast<int16_t>(uiPair + 2);

  // A frame too short to hold its source field is shown and counted but never repeated:
  // there is no source SSID byte to tell whether a path follows.
  if (!Has(frame, kSourceSsidByte)) return;
  if (At(frame, kSourceSsidByte) & ax25::kEndBit) return;  // no digipeater entries
  WalkPath(st, frame);
}

void WalkPath(app::Station& st, std::string_view frame) {
  HopContext& hop = st.hop;
  int p = kFirstEntry;
  for (;;) {
    // An entry cut off by the end of the frame is never examined: the walk stops there and
    // the frame is not repeated (a repeated entry without the end bit ran off the frame).
    if (!Has(frame, p + kEntryLength - 1)) return;
    hop.entryPosition = p;
    hop.ssidByte = At(frame, p + 6);
    hop.entry = Slice(frame, p, p + 6);
    if (!(hop.ssidByte & ax25::kHBit)) break;
    p += kEntryLength;
    if (hop.ssidByte & ax25::kEndBit) return;  // the whole path has been used
  }

  // The first entry not yet repeated is the only one examined; later entries are never
  // looked at, even when the rules decline this one.
  bool claimed = ApplyAliasRule(st, frame);
  if (st.Ended()) return;
  if (!claimed) claimed = ApplyFloodTraceRule(st, frame);
  if (st.Ended() || !claimed) return;
  repeater::CheckTrackerPacket(st);
}

Bytes SpliceFrame(std::string_view frame, int keep, std::string_view insert, int resumeAt) {
  Bytes out = Slice(frame, 1, keep);
  out.append(insert);
  out += From(frame, resumeAt < 1 ? 1 : resumeAt);
  return out;
}

Bytes OwnEntry(const app::Station& st, int endBit) {
  // The own call as encoded at start-up is seven bytes; a value that is not (a raw byte
  // string the encoder left alone) is cut or filled with blanks so the entry stays 7 bytes.
  const Bytes& own = st.parameters.value(config::kMyCall);
  Bytes entry = Slice(own, 1, 6);
  entry.resize(6, '\x40');
  uint8_t ssid = Has(own, 7) ? At(own, 7) : 0x60;
  entry.push_back(static_cast<char>(ssid | ax25::kHBit | (endBit & ax25::kEndBit)));
  return entry;
}

}  // namespace skyrelay::repeater
