#include "repeater/rules.h"

#include "ax25/address.h"
#include "config/parameter_table.h"
#include "app/station.h"
#include "repeater/intake.h"

namespace skyrelay::repeater {

namespace {

constexpr int kEightEntriesInfo = 75;  // infoPosition of a frame with eight path entries
constexpr uint8_t kShiftedBlank = 0x40;

// The SSID number 0 to 15 of an SSID byte.
int SsidOf(int ssidByte) { return (ssidByte & ax25::kSsidMask) / 2; }

// Length of a hop alias's prefix: the call bytes before its first shifted blank, or -1
// when the value has none (a six-character alias).
int PrefixLength(const Bytes& alias) {
  size_t blank = alias.find(static_cast<char>(kShiftedBlank));
  return blank == Bytes::npos ? -1 : static_cast<int>(blank);
}

// The number written after the prefix in the entry's call: every character 0-9 among call
// bytes L+1 to 6, read as one decimal number; blanks and letters are passed over, so
// WIDE3 (with a trailing blank) gives 3 and WIDEX gives 0. The bytes are decoded as the
// monitor text shows them.
long HopDigits(std::string_view entry, int prefixLength) {
  long value = 0;
  for (int i = prefixLength + 1; i <= 6 && Has(entry, i); ++i) {
    char c = ax25::DecodeCallByte(At(entry, i));
    if (c >= '0' && c <= '9') value = value * 10 + (c - '0');
  }
  return value;
}

// A direction slot counts as configured unless it starts with six shifted blanks (what an
// empty or all-blank first item encodes to). An empty value, which start-up never leaves,
// is treated as not configured too: splicing it in would leave a frame without a path end.
bool DirectionConfigured(const Bytes& path) {
  if (path.empty()) return false;
  for (int i = 1; i <= 6 && Has(path, i); ++i) {
    if (At(path, i) != kShiftedBlank) return true;
  }
  return false;
}

}  // namespace

bool ApplyAliasRule(app::Station& st, std::string_view frame) {
  HopContext& hop = st.hop;
  for (int slot = config::kMyCall; slot <= config::kMyAlias + 6; ++slot) {
    if (!ax25::SameAddress(hop.entry, st.parameters.value(slot))) continue;
    // The entry named this station: it becomes the own call, marked repeated, in place.
    // A match on an alias puts the own call (with its own SSID) where the alias stood.
    Bytes own = OwnEntry(st, hop.ssidByte & ax25::kEndBit);
    hop.ssidByte = At(own, 7);
    st.workFrame = SpliceFrame(frame, hop.entryPosition - 1, own, hop.entryPosition + 7);
    return true;
  }
  return false;
}

bool ApplyFloodTraceRule(app::Station& st, std::string_view frame) {
  HopContext& hop = st.hop;
  const int p = hop.entryPosition;
  for (int slot : {config::kUiFlood, config::kUiTrace}) {
    const Bytes& alias = st.parameters.value(slot);
    int prefixLength = PrefixLength(alias);
    // An empty alias (all blanks) or one of six characters has no usable prefix.
    if (prefixLength < 1 || prefixLength > 5) continue;
    if (Slice(hop.entry, 1, prefixLength) != Slice(alias, 1, prefixLength)) continue;

    long hopDigits = HopDigits(hop.entry, prefixLength);
    int ssid = SsidOf(hop.ssidByte);

    // SSIDs 8 to 15 on a hop alias name a direction; when that direction is not set up,
    // the other hop alias still gets its chance.
    if (ssid >= 8) {
      if (ApplyDirectionalRule(st, frame, ssid)) return true;
      continue;
    }

    // The sender asked for n hops with WIDEn-n: the count still being whole means we are
    // the first repeater to hear it, which the tracker check wants to know.
    hop.firstHop = ssid == hopDigits ? 1 : 0;

    if (ssid == 0) {
      // Last hop: the used-up alias is replaced by the own call, which takes over its
      // end-of-address bit.
      Bytes own = OwnEntry(st, hop.ssidByte & ax25::kEndBit);
      hop.ssidByte = At(own, 7);
      st.workFrame = SpliceFrame(frame, p - 1, own, p + 7);
      return true;
    }

    // One hop fewer: the alias stays unrepeated with its count lowered (and its own
    // end-of-address bit), and the own call, marked repeated, goes in front of it.
    hop.ssidByte = static_cast<int16_t>((hop.ssidByte & 0xE1) | ((ssid - 1) * 2));
    Bytes lowered = Slice(hop.entry, 1, 6);
    lowered.push_back(static_cast<char>(hop.ssidByte));
    Bytes inserted = OwnEntry(st, 0) + lowered;

    if (slot == config::kUiFlood) {
      // A flood path keeps only the latest repeater: WIDE3-3 becomes OWN*,WIDE3-2 and
      // RPT*,WIDE3-2 becomes OWN*,WIDE3-1, the previous repeater giving up its place, so
      // the path never grows past one entry more than the sender wrote.
      if (p == kFirstEntry) {
        st.workFrame = SpliceFrame(frame, kSourceSsidByte, inserted, kFirstEntry + kEntryLength);
      } else {
        st.workFrame = SpliceFrame(frame, p - 8, inserted, p + 7);
      }
    } else {
      // A trace path keeps every repeater's call; a path that held the full eight entries
      // drops its oldest one so that it holds eight again.
      st.workFrame = SpliceFrame(frame, p - 1, inserted, p + 7);
      if (hop.infoPosition == kEightEntriesInfo) {
        st.workFrame = SpliceFrame(st.workFrame, kSourceSsidByte, "", kFirstEntry + kEntryLength);
      }
    }
    return true;
  }
  return false;
}

bool ApplyDirectionalRule(app::Station& st, std::string_view frame, int slot) {
  if (slot < config::kUiNorth || slot > config::kUiNorth + 7) return false;
  const Bytes& path = st.parameters.value(slot);
  if (!DirectionConfigured(path)) return false;
  // The whole received path gives way to the configured one, which goes out unrepeated.
  // A frame whose path has no end before the frame ends, or ends on its very last byte,
  // has no control byte to resume at: declined.
  int pathEnd = ax25::FindPathEnd(frame);
  if (pathEnd < kFirstEntry + kEntryLength || !Has(frame, pathEnd)) return false;
  st.workFrame = SpliceFrame(frame, kSourceSsidByte, path, pathEnd);
  return true;
}

}  // namespace skyrelay::repeater
