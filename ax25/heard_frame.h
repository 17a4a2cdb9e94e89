// A frame heard on a KISS link, parsed once: where its UI pair and information field are,
// where the walk of its path stops, its address fields as the monitor text shows them, the
// source and the key the duplicate filter and the rate limits know it by. Every step of the
// decision reads this view; none searches the frame's bytes again.
#pragma once

#include <string_view>

#include "util/bytes.h"

namespace skyrelay::ax25 {

// Where the walk of a frame's path stops: at the first entry not yet repeated (the only one
// the repeat rules examine), or where there is none and why.
struct PathWalk {
  enum class Stop { kEntry, kNotUi, kNoPath, kPathUsed, kCutShort, kTooLong };
  Stop stop = Stop::kNotUi;
  int position = 0;  // kEntry: the first byte of the examined entry (17, 24, 31, ...)
};

// Steps over the entries whose H bit is set. kNotUi: no 03 F0 pair; kNoPath: the source
// ends the addresses (or the frame is too short to hold it); kTooLong: the path holds more
// than the eight entries AX.25 allows (none of the first eight carries the end bit and a
// ninth follows); kPathUsed: a repeated entry carries the end bit; kCutShort: the walk
// reaches an entry cut off by the frame's end. `uiPair` is where the first 03 F0 pair starts.
PathWalk WalkPath(std::string_view frame, int uiPair);
PathWalk WalkPath(std::string_view frame);

// A duplicate key as the two pieces of the frame it is made of, read in place: comparing it
// with a key the filter keeps copies nothing. A key already made is its `addresses` alone.
struct FrameKey {
  std::string_view addresses;
  std::string_view information;
  // True when `key` is these two pieces one after the other.
  bool Matches(std::string_view key) const;
  Bytes ToBytes() const;
};

// The duplicate key of a frame whose first 03 F0 pair starts at `uiPair` (0: none): bytes
// 3-16 (destination and source, SSID bytes as they stand) and the whole information field.
// Without a pair, bytes 3 to L-1. Never reads outside the frame.
FrameKey KeyOf(std::string_view frame, int uiPair);

// The source as the rate limit counts it: its call bytes and SSID (bytes 10-15 and the SSID
// bits of byte 16); the H, reserved and end bits play no part. Empty for a frame too short.
Bytes SourceOf(std::string_view frame);

// How many address fields follow the source as the monitor text walks them: in 7-byte
// steps while the field before carries no end-of-address bit, through whole fields only.
// Field k (0-based) starts at 17 + 7k.
int DigipeaterFields(std::string_view frame);

// The view of one frame (FEND to FEND). It refers to the frame's bytes, which must outlive it.
struct HeardFrame {
  explicit HeardFrame(std::string_view frame);
  // A view of a temporary would outlive its bytes.
  explicit HeardFrame(Bytes&& frame) = delete;

  std::string_view bytes;
  int uiPair = 0;       // the first byte of the first 03 F0 pair; 0: not a UI frame
  int subPort = 0;      // the high nibble of the command byte (0 when it is missing)
  PathWalk walk;        // where the walk of the path stops
  int pathEnd = 0;      // the first byte after the last address field (FindPathEnd), 0: none
  int digipeaters = 0;  // DigipeaterFields
  FrameKey key;         // UI frames: the duplicate key (KeyOf); empty otherwise

  bool ui() const { return uiPair != 0; }
  // The examined entry's position (17, 24, ...), 0 when the walk found none.
  int entry() const { return walk.stop == PathWalk::Stop::kEntry ? walk.position : 0; }
  // The examined entry's 7 bytes; empty when there is none.
  std::string_view entryField() const;
  // The examined entry decoded ("WIDE2-2"); empty when there is none.
  Bytes EntryText() const;
  // The information field: everything between the PID and the closing FEND.
  std::string_view information() const;
  // True when a digipeater has repeated the frame: its first path entry carries the H bit.
  bool heardThroughDigipeater() const;
  // The path entries up to the one with the end-of-address bit; 0 when none carries it.
  int pathEntries() const;
  // The source as the rate limit counts it (SourceOf), made when asked for: only the rate
  // limits and the tables they keep want it.
  Bytes Source() const { return SourceOf(bytes); }
  // The source call as the console names it ("N0CALL-9"); what bytes 10-16 hold of it when
  // the frame is cut short.
  Bytes SourceText() const;
};

}  // namespace skyrelay::ax25
