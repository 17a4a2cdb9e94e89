// The two operations every repeat rule builds its frame with.
#include "repeater/intake.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/parameter_table.h"
#include "app/station.h"
#include "tests/support/fake_platform.h"
#include "tests/support/frame_builder.h"

namespace skyrelay::repeater {
namespace {

using testing::ToHex;

TEST(SpliceFrame, KeepsInsertsResumes) {
  struct Case {
    int keep;
    std::string insert;
    int resumeAt;
    std::string expected;
  };
  const std::string frame = "ABCDEFGH";
  std::vector<Case> cases{
      {3, "xy", 6, "ABCxyFGH"},     // bytes 4-5 replaced by two others
      {3, "", 6, "ABCFGH"},         // cut only
      {3, "xyz", 4, "ABCxyzDEFGH"}, // insert only
      {0, "x", 1, "xABCDEFGH"},     // in front
      {8, "x", 9, "ABCDEFGHx"},     // after the end
      {5, "x", 20, "ABCDEx"},       // resuming past the end takes nothing
      {20, "x", 9, "ABCDEFGHx"},    // keeping past the end takes the whole frame
      {2, std::string("\0\xC0", 2), 7, std::string("AB\0\xC0GH", 6)},  // any byte
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.keep) + "/" + std::to_string(c.resumeAt));
    EXPECT_EQ(SpliceFrame(frame, c.keep, c.insert, c.resumeAt), c.expected);
  }
}

TEST(OwnEntry, OwnCallMarkedRepeatedWithTheChosenEndBit) {
  struct Case {
    std::string ownCall;  // slot 0 as start-up leaves it
    int endBit;
    std::string expected;
  };
  std::vector<Case> cases{
      {testing::Address("OWN-1"), 0, testing::Address("OWN-1", true)},
      {testing::Address("OWN-1"), 1, testing::Address("OWN-1", true, true)},
      {testing::Address("NOCALL-15"), 1, testing::Hex("9C 9E 86 82 98 98 FF")},
      // A raw value the encoder left alone still gives a 7-byte entry.
      {std::string("\x90\x91", 2), 0, testing::Hex("90 91 40 40 40 40 E0")},
      {testing::Hex("90 91 92 93 94 95 96 97"), 1, testing::Hex("90 91 92 93 94 95 97")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToHex(c.ownCall) + " end " + std::to_string(c.endBit));
    testing::FakePlatform fp;
    app::Station st(fp.platform);
    st.parameters.value(config::kMyCall) = c.ownCall;
    EXPECT_EQ(ToHex(OwnEntry(st, c.endBit)), ToHex(c.expected));
  }
}

}  // namespace
}  // namespace skyrelay::repeater
