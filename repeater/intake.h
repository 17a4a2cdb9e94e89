// The front of the digipeater engine: intake of every KISS frame, the walk to the first path
// entry not yet repeated, and the two operations every repeat rule uses.
#pragma once

#include <string_view>

#include "util/bytes.h"

namespace skyrelay::app {
struct Station;
}

namespace skyrelay::repeater {

// Where a frame's path lies (1-based): the source's SSID byte, then 7-byte entries from 17.
constexpr int kSourceSsidByte = 16;
constexpr int kFirstEntry = 17;
constexpr int kEntryLength = 7;

// Shows, copies to TNC-mode links and counts a UI frame, then walks its path and hands a
// claimed entry's rewritten frame to the tracker check. Never reads past the frame.
void IntakeFrame(app::Station& st, std::string_view frame);
// The walk over the path from position 17 and the offer to the repeat rules.
void WalkPath(app::Station& st, std::string_view frame);
// Bytes 1..keep of frame, then insert, then frame from resumeAt to its end (1-based).
Bytes SpliceFrame(std::string_view frame, int keep, std::string_view insert, int resumeAt);
// The own call marked as repeated: bytes 1-6 of slot 0, then byte 7 OR 0x80 OR endBit.
Bytes OwnEntry(const app::Station& st, int endBit);

}  // namespace skyrelay::repeater
