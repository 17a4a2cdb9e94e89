// The protection keys as the file gives them: what is taken, what is ignored and said, and
// that a file without them leaves everything as it was.
#include "config/protection_config.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/config_file.h"
#include "config/settings.h"

namespace skyrelay::config {
namespace {

using repeater::HopAction;
using repeater::ProtectionSettings;
using repeater::RateLimit;

// Goes through the real line splitter, so the line numbers in the results count lines as the
// station does, empty ones included.
ProtectionReading Read(const std::string& file) { return ReadProtection(SplitConfigLines(file)); }

TEST(ReadProtection, TakesEachKeyInItsRange) {
  struct Case {
    const char* file;
    ProtectionSettings expected;
    // Rows that leave this out expect every line of their file to be accepted.
    size_t ignored = 0;
  };
  // Builds the expected settings from the defaults, so a row names only the fields its file should
  // change.
  auto with = [](auto set) {
    ProtectionSettings s;
    set(s);
    return s;
  };
  // The ranges are tried at both ends, for example 1 and 7 hops. HOPACTION may stand before
  // HOPLIMIT because the pair is judged only after the last line. Extra blanks around the numbers
  // do no harm, since the value is cut into words and empty words are dropped. DIRECTONLY OFF
  // after ON ends at the default and is not reported, being a good value.
  const Case cases[] = {
      {"HOPLIMIT 1\r\n", with([](auto& s) { s.hopLimit = 1; })},
      {"HOPLIMIT 7\r\n", with([](auto& s) { s.hopLimit = 7; })},
      {"hoplimit 2\r\nhopaction clamp\r\n", with([](auto& s) {
         s.hopLimit = 2;
         s.hopAction = HopAction::kClamp;
       })},
      {"HOPACTION DROP\r\nHOPLIMIT 3\r\n", with([](auto& s) {
         s.hopLimit = 3;
         s.hopAction = HopAction::kDrop;
       })},
      {"SRCRATE 1 1\r\nRATE 1000 3600\r\n", with([](auto& s) {
         s.sourceRate = RateLimit{1, 1};
         s.stationRate = RateLimit{1000, 3600};
       })},
      {"SRCRATE  100   3600 \r\n", with([](auto& s) { s.sourceRate = RateLimit{100, 3600}; })},
      {"DIRECTONLY ON\r\n", with([](auto& s) { s.directOnly = true; })},
      {"DIRECTONLY ON\r\nDIRECTONLY OFF\r\n", ProtectionSettings{}},
      {"VISCOUS 60\r\n", with([](auto& s) { s.viscousSeconds = 60; })},
      // The last good line of a key wins; a bad one after it leaves it in force.
      {"VISCOUS 5\r\nVISCOUS 9\r\nVISCOUS 0\r\n", with([](auto& s) { s.viscousSeconds = 9; }), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    ProtectionReading r = Read(c.file);
    EXPECT_EQ(r.settings, c.expected);
    EXPECT_EQ(r.ignored.size(), c.ignored);
  }
}

TEST(ReadProtection, IgnoresValuesOutOfRangeOrNotNumbersAndSaysWhich) {
  struct Case {
    const char* line;
    const char* text;  // the message for it, on line 2
  };
  // The rows fail at different steps. HOPLIMIT 8 is a number out of range, -1 and 2.5 stop at a
  // character that is no digit, and SRCRATE 3 has one word where two are needed. VISCOUS 9999999
  // has seven digits and is refused for its length, before any arithmetic could overflow. A bare
  // DIRECTONLY has no blank to split at, so the whole line becomes the key and the value is empty,
  // which explains the two blanks in its message. The last row shows a control byte written out as
  // an escape.
  const Case cases[] = {
      {"HOPLIMIT 0", "SKYRELAY.INI line 2: HOPLIMIT 0 ignored: HOPLIMIT takes a whole number of "
                     "hops from 1 to 7"},
      {"HOPLIMIT 8", "SKYRELAY.INI line 2: HOPLIMIT 8 ignored: HOPLIMIT takes a whole number of "
                     "hops from 1 to 7"},
      {"HOPLIMIT -1", "SKYRELAY.INI line 2: HOPLIMIT -1 ignored: HOPLIMIT takes a whole number "
                      "of hops from 1 to 7"},
      {"HOPLIMIT 2.5", "SKYRELAY.INI line 2: HOPLIMIT 2.5 ignored: HOPLIMIT takes a whole "
                       "number of hops from 1 to 7"},
      {"HOPLIMIT two", "SKYRELAY.INI line 2: HOPLIMIT TWO ignored: HOPLIMIT takes a whole "
                       "number of hops from 1 to 7"},
      {"HOPACTION BOUNCE", "SKYRELAY.INI line 2: HOPACTION BOUNCE ignored: HOPACTION takes "
                           "TRAP, DROP or CLAMP, with a HOPLIMIT line"},
      {"SRCRATE 3", "SKYRELAY.INI line 2: SRCRATE 3 ignored: SRCRATE takes a count of repeats "
                    "from 1 to 100 and a window of 1 to 3600 seconds (SRCRATE 3 30)"},
      {"SRCRATE 0 30", "SKYRELAY.INI line 2: SRCRATE 0 30 ignored: SRCRATE takes a count of "
                       "repeats from 1 to 100 and a window of 1 to 3600 seconds (SRCRATE 3 30)"},
      {"SRCRATE 101 30", "SKYRELAY.INI line 2: SRCRATE 101 30 ignored: SRCRATE takes a count of "
                         "repeats from 1 to 100 and a window of 1 to 3600 seconds (SRCRATE 3 30)"},
      {"RATE 60 3601", "SKYRELAY.INI line 2: RATE 60 3601 ignored: RATE takes a count of "
                       "repeats from 1 to 1000 and a window of 1 to 3600 seconds (RATE 60 60)"},
      {"RATE 60 60 60", "SKYRELAY.INI line 2: RATE 60 60 60 ignored: RATE takes a count of "
                        "repeats from 1 to 1000 and a window of 1 to 3600 seconds (RATE 60 60)"},
      {"DIRECTONLY YES", "SKYRELAY.INI line 2: DIRECTONLY YES ignored: DIRECTONLY takes ON or OFF"},
      {"DIRECTONLY", "SKYRELAY.INI line 2: DIRECTONLY  ignored: DIRECTONLY takes ON or OFF"},
      {"VISCOUS 61", "SKYRELAY.INI line 2: VISCOUS 61 ignored: VISCOUS takes a whole number of "
                     "seconds from 1 to 60"},
      {"VISCOUS 9999999", "SKYRELAY.INI line 2: VISCOUS 9999999 ignored: VISCOUS takes a whole "
                          "number of seconds from 1 to 60"},
      {"VISCOUS \x1B[2J", "SKYRELAY.INI line 2: VISCOUS \\x1B[2J ignored: VISCOUS takes a whole "
                          "number of seconds from 1 to 60"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // The MYCALL line in front puts the tested line at number 2. It also shows that a line with
    // another key is counted but not reported.
    ProtectionReading r = Read(std::string("MYCALL OWN-1\r\n") + c.line + "\r\n");
    EXPECT_EQ(r.settings, ProtectionSettings{});
    // Must stop the row on failure, because the next check reads the first element.
    ASSERT_EQ(r.ignored.size(), 1u);
    EXPECT_EQ(IgnoredKeyText(r.ignored[0]), c.text);
  }
}

// DROP is a good word in itself, so it is taken at first and withdrawn only after the loop, when
// no HOPLIMIT has turned up; the action then returns to its default. Its entry is added behind the
// one for VISCOUS 99, and a sort by line number brings it back to the front. The order of the two
// entries checks that sort.
TEST(ReadProtection, AnActionWithoutALimitContradictsItself) {
  ProtectionReading r = Read("HOPACTION DROP\r\nVISCOUS 99\r\n");
  EXPECT_EQ(r.settings, ProtectionSettings{});
  ASSERT_EQ(r.ignored.size(), 2u);
  EXPECT_EQ(IgnoredKeyText(r.ignored[0]),
            "SKYRELAY.INI line 1: HOPACTION DROP ignored: HOPACTION takes TRAP, DROP or CLAMP, "
            "with a HOPLIMIT line");
  EXPECT_EQ(r.ignored[1].key, "VISCOUS");
}

// The keys stay out of the table: the same table, the same listing, every line echoed.
TEST(LoadSettings, ProtectionLinesAreEchoedAndLeaveTheTableAlone) {
  const std::string base = "MYCALL OWN-1\r\nUIFLOOD WIDE\r\nHOLD 30\r\n";
  const std::string protection =
      "HOPLIMIT 2\r\nHOPACTION CLAMP\r\nSRCRATE 3 30\r\nRATE 60 60\r\nDIRECTONLY ON\r\n"
      "VISCOUS 5\r\n";
  Settings without = LoadSettings(base);
  // The protection lines are appended to the same base text, so any difference between the two
  // results comes from them alone.
  Settings with = LoadSettings(base + protection);
  EXPECT_EQ(without.config.protection, ProtectionSettings{});
  // Shows that the protection lines did reach the settings; otherwise the equal tables below would
  // prove little.
  EXPECT_TRUE(with.config.protection.directOnly);
  // None of the six keys is the name of a slot, so assigning them finds nothing to change. Names
  // are compared as well as values, over all 64 slots.
  for (int slot = 0; slot < kParameterSlots; ++slot) {
    EXPECT_EQ(with.table.name(slot), without.table.name(slot));
    EXPECT_EQ(with.table.value(slot), without.table.value(slot));
  }
  EXPECT_EQ(with.encodingLines, without.encodingLines);
  // The expected echo starts from the listing of the base file, heading included, and gains the
  // six lines in file order with the usual indent of five blanks. An ignored or reordered line in
  // the listing would break the comparison.
  std::vector<Bytes> echoed = without.readLines;
  for (const char* line : {"HOPLIMIT 2", "HOPACTION CLAMP", "SRCRATE 3 30", "RATE 60 60",
                           "DIRECTONLY ON", "VISCOUS 5"}) {
    echoed.push_back(std::string("     ") + line);
  }
  EXPECT_EQ(with.readLines, echoed);
}

}  // namespace
}  // namespace skyrelay::config
