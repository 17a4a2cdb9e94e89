#include "repeater/rules.h"

#include "ax25/address.h"
#include "ax25/frame_layout.h"

namespace skyrelay::repeater {

namespace {

using ax25::kEntryLength;
using ax25::kFirstEntry;
using ax25::kShiftedBlank;
using ax25::kSourceSsidByte;
using ax25::SpliceFrame;

constexpr int kEightEntriesInfo = 75;  // where the information field of a frame with eight
                                       // path entries begins

constexpr int kMaxPathEntries = 8;  // the most digipeater entries an AX.25 frame may carry

// The path entry under examination.
struct Entry {
  int position = 0;  // first byte (17, 24, 31, ...)
  Bytes field;       // its 7 bytes as received
  int ssidByte = 0;
};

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

// A direction counts as configured unless it starts with six shifted blanks (what an empty
// or all-blank first item encodes to). An empty value, which start-up never leaves, is
// treated as not configured too: splicing it in would leave a frame without a path end.
bool DirectionConfigured(const Bytes& path) {
  if (path.empty()) return false;
  for (int i = 1; i <= 6 && Has(path, i); ++i) {
    if (At(path, i) != kShiftedBlank) return true;
  }
  return false;
}

// The own call in place of the entry, taking over its end-of-address bit.
Bytes OwnCallInPlace(const RepeatRules& rules, std::string_view frame, const Entry& entry) {
  Bytes own = OwnEntry(rules.ownCall(), entry.ssidByte & ax25::kEndBit);
  return SpliceFrame(frame, entry.position - 1, own, entry.position + 7);
}

std::optional<Repeat> AliasRule(const RepeatRules& rules, std::string_view frame,
                                const Entry& entry) {
  for (int i = 0; i < static_cast<int>(rules.names.size()); ++i) {
    // A match on an alias puts the own call (with its own SSID) where the alias stood. The
    // own call comes first, so an alias written the same as the own call counts as the call.
    if (ax25::SameAddress(entry.field, rules.names[i])) {
      return Repeat{OwnCallInPlace(rules, frame, entry), entry.position,
                    i == 0 ? Rule::kOwnCall : Rule::kAlias, i, std::nullopt};
    }
  }
  return std::nullopt;
}

// The whole received path gives way to the configured one, which goes out unrepeated. A
// frame whose path has no end before the frame ends, or ends on its very last byte, has no
// control byte to resume at: declined.
std::optional<Repeat> DirectionalRule(const RepeatRules& rules, const ax25::HeardFrame& heard,
                                      const Entry& entry, int direction) {
  const std::string_view frame = heard.bytes;
  const Bytes& path = rules.directions[direction];
  if (!DirectionConfigured(path)) return std::nullopt;
  const int pathEnd = heard.pathEnd;
  if (pathEnd < kFirstEntry + kEntryLength || !Has(frame, pathEnd)) return std::nullopt;
  return Repeat{SpliceFrame(frame, kSourceSsidByte, path, pathEnd), entry.position,
                Rule::kDirection, direction + 1, std::nullopt};
}

std::optional<Repeat> FloodTraceRule(const RepeatRules& rules, const ax25::HeardFrame& heard,
                                     const Entry& entry) {
  const std::string_view frame = heard.bytes;
  // The first 03 F0 pair fixes where the information field begins.
  const int infoPosition = heard.uiPair + 2;
  const int p = entry.position;
  for (const Bytes* alias : {&rules.floodAlias, &rules.traceAlias}) {
    const bool flood = alias == &rules.floodAlias;
    if (!HopAliasUsable(*alias)) continue;
    int prefixLength = PrefixLength(*alias);
    if (Slice(entry.field, 1, prefixLength) != Slice(*alias, 1, prefixLength)) continue;

    long hopDigits = HopDigits(entry.field, prefixLength);
    int ssid = SsidOf(entry.ssidByte);

    // SSIDs 8 to 15 on a hop alias name a direction; when that direction is not set up,
    // the other hop alias still gets its chance.
    if (ssid >= 8) {
      if (auto repeat = DirectionalRule(rules, heard, entry, ssid - 8)) return repeat;
      continue;
    }

    // The sender asked for n hops with WIDEn-n: the count still being whole means we are
    // the first repeater to hear it, which the tracker check wants to know.
    Repeat repeat{Bytes(), p,    flood ? Rule::kFlood : Rule::kTrace, 0, ssid == hopDigits,
                  hopDigits, ssid, prefixLength};

    if (ssid == 0) {
      // Last hop: the used-up alias is replaced by the own call.
      repeat.frame = OwnCallInPlace(rules, frame, entry);
      return repeat;
    }

    // One hop fewer: the alias keeps its call and its own end-of-address bit, its count
    // lowered, and the own call, marked repeated, goes in front of it. While hops are left
    // the alias stays unrepeated for the next station; the hop that brings it to 0 uses it
    // up, so it goes out marked repeated (WIDE1-1 becomes OWN*,WIDE1*). Left unmarked, a
    // WIDE1 with SSID 0 would be claimed again as a last hop by a station further on,
    // costing the path one hop more than the sender asked for.
    const int hopsAfter = ssid - 1;
    int loweredSsid = (entry.ssidByte & 0x61) | (hopsAfter * 2);
    if (hopsAfter == 0) loweredSsid |= ax25::kHBit;
    Bytes lowered = Slice(entry.field, 1, 6);
    lowered.push_back(static_cast<char>(loweredSsid));
    Bytes inserted = OwnEntry(rules.ownCall(), 0) + lowered;

    if (flood) {
      // A flood path keeps only the latest repeater: WIDE3-3 becomes OWN*,WIDE3-2,
      // RPT*,WIDE3-2 becomes OWN*,WIDE3-1 and RPT*,RLY*,WIDE3-1 becomes RPT*,OWN*,WIDE3*,
      // the previous repeater giving up its place, so
      // the path never grows past one entry more than the sender wrote. A path that already
      // holds the eight entries AX.25 allows has no room for the own call in front of its
      // first entry: only the count is lowered, as the trace rule does for a full path.
      if (p != kFirstEntry) {
        repeat.frame = SpliceFrame(frame, p - 8, inserted, p + 7);
      } else if (heard.pathEntries() >= kMaxPathEntries) {
        repeat.frame = SpliceFrame(frame, p - 1, lowered, p + 7);
      } else {
        repeat.frame = SpliceFrame(frame, kSourceSsidByte, inserted, kFirstEntry + kEntryLength);
      }
    } else {
      // A trace path keeps every repeater's call; a path that held the full eight entries
      // drops its oldest one so that it holds eight again.
      repeat.frame = SpliceFrame(frame, p - 1, inserted, p + 7);
      if (infoPosition == kEightEntriesInfo) {
        repeat.frame = SpliceFrame(repeat.frame, kSourceSsidByte, "", kFirstEntry + kEntryLength);
      }
    }
    return repeat;
  }
  return std::nullopt;
}

}  // namespace

std::optional<Repeat> Digipeat(const RepeatRules& rules, const ax25::HeardFrame& heard) {
  if (heard.walk.stop != PathWalk::Stop::kEntry) return std::nullopt;
  const int p = heard.walk.position;
  Entry entry{p, Bytes(heard.entryField()), At(heard.bytes, p + 6)};

  // The first entry not yet repeated is the only one examined; later entries are never
  // looked at, even when the rules decline this one.
  if (auto repeat = AliasRule(rules, heard.bytes, entry)) return repeat;
  return FloodTraceRule(rules, heard, entry);
}

std::optional<Repeat> Digipeat(const RepeatRules& rules, std::string_view frame) {
  return Digipeat(rules, ax25::HeardFrame(frame));
}

bool HopAliasUsable(const Bytes& alias) {
  int prefixLength = PrefixLength(alias);
  // An empty alias (all blanks) or one of six characters has no usable prefix.
  return prefixLength >= 1 && prefixLength <= 5;
}

Bytes OwnEntry(std::string_view ownCall, int endBit) {
  // The own call as encoded at start-up is seven bytes; a value that is not (a raw byte
  // string the encoder left alone) is cut or filled with blanks so the entry stays 7 bytes.
  Bytes entry = Slice(ownCall, 1, 6);
  entry.resize(6, static_cast<char>(kShiftedBlank));
  uint8_t ssid = Has(ownCall, 7) ? At(ownCall, 7) : 0x60;
  entry.push_back(static_cast<char>(ssid | ax25::kHBit | (endBit & ax25::kEndBit)));
  return entry;
}

}  // namespace skyrelay::repeater
