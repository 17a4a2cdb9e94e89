#include "ax25/heard_frame.h"

#include "ax25/address.h"
#include "ax25/frame_layout.h"
#include "ax25/monitor.h"

namespace skyrelay::ax25 {

namespace {

constexpr int kAddressesFrom = 3;
constexpr int kAddressesTo = 16;
constexpr int kMaxPathEntries = 8;  // the most digipeater entries an AX.25 frame may carry

// True when the path runs on past eight entries: the frame holds a ninth whole field after
// eight without the end-of-address bit. Such a frame is invalid AX.25; every rule would send
// it on as long or longer (a flood or trace hop even adds an entry), so none may claim it.
bool LongerThanEightEntries(std::string_view frame) {
  for (int i = 0; i < kMaxPathEntries; ++i) {
    int ssidByte = kFirstEntry + i * kEntryLength + 6;
    if (!Has(frame, ssidByte)) return false;
    if (At(frame, ssidByte) & kEndBit) return false;
  }
  return Has(frame, kFirstEntry + kMaxPathEntries * kEntryLength + 6);
}

}  // namespace

PathWalk WalkPath(std::string_view frame) { return WalkPath(frame, FindUiPair(frame)); }

PathWalk WalkPath(std::string_view frame, int uiPair) {
  using Stop = PathWalk::Stop;
  // Only UI frames. A frame too short to hold its source field has no source SSID byte to
  // tell whether a path follows; one whose source carries the end bit has no path.
  if (uiPair == 0) return {Stop::kNotUi, 0};
  if (!Has(frame, kSourceSsidByte)) return {Stop::kNoPath, 0};
  if (At(frame, kSourceSsidByte) & kEndBit) return {Stop::kNoPath, 0};
  if (LongerThanEightEntries(frame)) return {Stop::kTooLong, 0};
  for (int p = kFirstEntry;; p += kEntryLength) {
    // An entry cut off by the end of the frame is never examined: the walk stops there and
    // the frame is not repeated (a repeated entry without the end bit ran off the frame).
    if (!Has(frame, p + kEntryLength - 1)) return {Stop::kCutShort, 0};
    int ssidByte = At(frame, p + 6);
    if (!(ssidByte & kHBit)) return {Stop::kEntry, p};
    if (ssidByte & kEndBit) return {Stop::kPathUsed, 0};  // the whole path has been used
  }
}

bool FrameKey::Matches(std::string_view key) const {
  return key.size() == addresses.size() + information.size() && key.starts_with(addresses) &&
         key.substr(addresses.size()) == information;
}

Bytes FrameKey::ToBytes() const {
  Bytes key;
  key.reserve(addresses.size() + information.size());
  key.append(addresses);
  key.append(information);
  return key;
}

FrameKey KeyOf(std::string_view frame, int uiPair) {
  const int length = static_cast<int>(frame.size());
  // Not a UI frame (the station never sends one): key on everything between the command byte
  // and the closing FEND, so that no two different frames are taken for one another.
  if (uiPair == 0) return {SliceView(frame, kAddressesFrom, length - 1), {}};
  return {SliceView(frame, kAddressesFrom, kAddressesTo),
          SliceView(frame, uiPair + 2, length - 1)};
}

Bytes SourceOf(std::string_view frame) {
  if (!Has(frame, kSourceSsidByte)) return {};
  Bytes source(frame.substr(9, 7));
  source.back() = static_cast<char>(At(frame, kSourceSsidByte) & kSsidMask);
  return source;
}

int DigipeaterFields(std::string_view frame) {
  int count = 0;
  int o = 10;
  while (Has(frame, o + 6) && (At(frame, o + 6) & kEndBit) == 0) {
    o += 7;
    if (!Has(frame, o + 6)) break;
    ++count;
  }
  return count;
}

HeardFrame::HeardFrame(std::string_view frame)
    : bytes(frame),
      uiPair(FindUiPair(frame)),
      subPort(SubPortOf(frame)),
      walk(WalkPath(frame, uiPair)),
      pathEnd(FindPathEnd(frame)),
      digipeaters(DigipeaterFields(frame)) {
  if (!ui()) return;
  key = KeyOf(frame, uiPair);
}

std::string_view HeardFrame::entryField() const {
  const int p = entry();
  return p == 0 ? std::string_view() : bytes.substr(static_cast<size_t>(p - 1), kEntryLength);
}

Bytes HeardFrame::EntryText() const { return DecodeAddress(entryField()); }

std::string_view HeardFrame::information() const {
  if (!ui()) return {};
  const size_t from = static_cast<size_t>(uiPair) + 1;  // the byte after the PID, 0-based
  if (from >= bytes.size()) return {};
  return bytes.substr(from, bytes.size() - 1 - from);
}

bool HeardFrame::heardThroughDigipeater() const {
  if (!Has(bytes, kFirstEntry + 6)) return false;
  if (At(bytes, kSourceSsidByte) & kEndBit) return false;
  return (At(bytes, kFirstEntry + 6) & kHBit) != 0;
}

int HeardFrame::pathEntries() const {
  return pathEnd == 0 ? 0 : (pathEnd - kFirstEntry) / kEntryLength;
}

Bytes HeardFrame::SourceText() const {
  return Has(bytes, 16) ? DecodeAddress(Slice(bytes, 10, 16)) : Bytes();
}

}  // namespace skyrelay::ax25
