// The view of a heard frame: each field as the steps of the decision read it.
#include "ax25/heard_frame.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/frame_builder.h"
#include "tests/support/hex.h"

namespace skyrelay::ax25 {
namespace {

using testing::KissFrame;
using testing::ToHex;
using Stop = PathWalk::Stop;

TEST(HeardFrame, ParsesEveryFieldOnce) {
  struct Case {
    std::string what;
    Bytes frame;
    Stop stop;
    std::string entry;  // the examined entry decoded
    int digipeaters;
    int pathEnd;
    std::string information;
    bool throughDigipeater;
  };
  // A repeated entry without the end bit, then the frame ends before the next one.
  const Bytes cut = KissFrame("SRC>APRS,RPT*,WIDE2-1:x").substr(0, 23) + "\x03\xF0x\xC0";
  const std::vector<Case> cases{
      {"no path", KissFrame("SRC-1>APRS:>hi"), Stop::kNoPath, "", 0, 0, ">hi", false},
      {"first entry", KissFrame("SRC>APRS,WIDE1-1,WIDE2-2:>a\r"), Stop::kEntry, "WIDE1-1", 2, 31,
       ">a\r", false},
      {"second entry, one repeated", KissFrame("SRC>APRS,RPT*,WIDE2-1:x"), Stop::kEntry,
       "WIDE2-1", 2, 31, "x", true},
      {"path used", KissFrame("SRC>APRS,RPT*:x"), Stop::kPathUsed, "", 1, 24, "x", true},
      {"nine entries", KissFrame("SRC>APRS,A,B,C,D,E,F,G,H,I:x"), Stop::kTooLong, "", 9, 80,
       "x", false},
      {"cut inside its path", cut, Stop::kCutShort, "", 1, 0, "x", true},
      {"no information", KissFrame("SRC>APRS,WIDE2-2:"), Stop::kEntry, "WIDE2-2", 1, 24, "",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const HeardFrame view(c.frame);
    EXPECT_EQ(view.walk.stop, c.stop);
    EXPECT_EQ(view.EntryText(), c.entry);
    EXPECT_EQ(view.entry() != 0, !c.entry.empty());
    EXPECT_EQ(view.digipeaters, c.digipeaters);
    EXPECT_EQ(view.pathEnd, c.pathEnd);
    EXPECT_EQ(ToHex(view.information()), ToHex(c.information));
    EXPECT_EQ(view.heardThroughDigipeater(), c.throughDigipeater);
    EXPECT_EQ(view.SourceText(), c.what == "no path" ? "SRC-1" : "SRC");
  }
}

// The key leaves out the path and the sub-port and keeps the addresses and every
// information byte; the source keeps the call and SSID bits only.
TEST(HeardFrame, KeyAndSourceAsTheFilterAndTheRateLimitKnowThem) {
  const Bytes frames[] = {KissFrame("SRC-3>APRS,WIDE2-2:>msg"),
                          KissFrame("SRC-3>APRS,RPT*,WIDE2-1:>msg"),
                          KissFrame("SRC-3>APRS,WIDE2-2:>msh")};
  const HeardFrame direct(frames[0]);
  const HeardFrame relayed(frames[1]);
  const HeardFrame other(frames[2]);
  EXPECT_EQ(direct.key.ToBytes(), relayed.key.ToBytes());
  EXPECT_TRUE(direct.key.Matches(relayed.key.ToBytes()));
  EXPECT_FALSE(direct.key.Matches(other.key.ToBytes()));
  EXPECT_FALSE(direct.key.Matches(direct.key.ToBytes() + "x"));
  EXPECT_EQ(ToHex(direct.key.ToBytes()), ToHex(Bytes(direct.bytes.substr(2, 14)) + ">msg"));
  EXPECT_EQ(ToHex(direct.Source()), ToHex(Bytes(direct.bytes.substr(9, 6)) + "\x06"));
  EXPECT_EQ(direct.Source(), relayed.Source());

  // Not a UI frame: nothing to key, no walk.
  Bytes notUi = KissFrame("SRC>APRS,WIDE2-2:x");
  notUi[24] = '\x13';
  const HeardFrame view(notUi);
  EXPECT_FALSE(view.ui());
  EXPECT_EQ(view.walk.stop, Stop::kNotUi);
  EXPECT_TRUE(view.key.ToBytes().empty());
  EXPECT_TRUE(view.information().empty());
}

// Frames cut anywhere: the view never reads past the bytes it has.
TEST(HeardFrame, EveryCutOfAFrameIsAView) {
  const Bytes frame = KissFrame("SRC>APRS,RPT*,WIDE2-1:>a");
  for (size_t n = 0; n <= frame.size(); ++n) {
    SCOPED_TRACE(n);
    const HeardFrame view(std::string_view(frame.data(), n));
    EXPECT_LE(view.information().size(), n);
    EXPECT_LE(view.entryField().size(), 7u);
    if (view.entry() != 0) {
      EXPECT_LE(static_cast<size_t>(view.entry() + 6), n);
    }
  }
}

}  // namespace
}  // namespace skyrelay::ax25
