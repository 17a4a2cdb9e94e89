/*
 * Checks the path from the raw bytes of a settings file to values in the parameter table. The
 * plain tests call the two splitters directly with literal input, so a wrong line or key shows up
 * before the table is involved. The fixture tests run the whole path, giving the table its
 * defaults first and then reading the text over them, and compare both the slots and the echoed
 * console lines. That order matters, because a line that changes nothing is recognised by the
 * default it leaves behind.
 */
#include "config/config_file.h"

#include <gtest/gtest.h>

#include "config/parameter_table.h"

namespace skyrelay::config {
namespace {

// The rows depend on the order of the steps in SplitConfigLines: the byte-order mark is looked for
// in the raw contents, then the text is cut at Ctrl-Z, then NULs go, and only then are lines cut.
// So CR NUL LF counts as one line end, while a mark behind a NUL is no longer at the start and
// stays in the line.
TEST(ConfigLines, LineRules) {
  struct Case {
    const char* name;
    std::string contents;
    std::vector<Bytes> lines;
  };
  // Rows containing NUL pass an explicit length, since a plain literal would end at the first NUL.
  // Literals such as "\x1A" "A 1" are written in two pieces because a hex escape swallows every
  // hex digit after it, and A is one.
  const Case cases[] = {
      {"empty file", "", {}},
      {"CR ends a line", "A 1\rB 2\r", {"A 1", "B 2"}},
      {"CR LF is one line end", "A 1\r\nB 2\r\n", {"A 1", "B 2"}},
      {"last line needs no CR", "A 1\r\nB 2", {"A 1", "B 2"}},
      {"LF ends a line", "A 1\nB 2\n", {"A 1", "B 2"}},
      {"LF CR is two line ends", "A\n\rB", {"A", "", "B"}},
      {"CR LF CR LF", "A\r\n\r\nB", {"A", "", "B"}},
      {"LF LF", "A\n\nB", {"A", "", "B"}},
      {"CR CR LF", "A\r\r\nB", {"A", "", "B"}},
      {"mixed in one file", "A\r\nB\nC\rD\n\rE", {"A", "B", "C", "D", "", "E"}},
      {"LF CR at the end of the file", "A 1\n\r", {"A 1", ""}},
      {"NUL between CR and LF", std::string("A\r\0\nB", 5), {"A", "B"}},
      {"NUL between LF and CR", std::string("A\n\0\rB", 5), {"A", "", "B"}},
      {"empty lines count", "\r\r\nX", {"", "", "X"}},
      {"NUL dropped", std::string("M\0Y\0 1\r", 7), {"MY 1"}},
      {"only NULs: no line", std::string("\0\0", 2), {}},
      {"Ctrl-Z ends the file", "A 1\r\nB 2\x1A\r\nC 3\r\n", {"A 1", "B 2"}},
      {"Ctrl-Z first", "\x1A" "A 1", {}},
      {"high bytes kept", "BT \xC0\xDB\xFF\r", {"BT \xC0\xDB\xFF"}},
      {"byte-order mark skipped", "\xEF\xBB\xBFMYCALL X\r\n", {"MYCALL X"}},
      {"byte-order mark alone", "\xEF\xBB\xBF", {}},
      {"byte-order mark only at the start", "A\r\n\xEF\xBB\xBF" "B", {"A", "\xEF\xBB\xBF" "B"}},
      {"half a mark is kept", "\xEF\xBB" "A\n", {"\xEF\xBB" "A"}},
      {"mark after a NUL is kept", std::string("\0\xEF\xBB\xBF" "A", 5), {"\xEF\xBB\xBF" "A"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SplitConfigLines(c.contents), c.lines);
  }
}

TEST(ConfigLines, NoLengthLimit) {
  std::string value(100000, 'x');
  auto lines = SplitConfigLines("BT " + value + "\r\n");
  ASSERT_EQ(lines.size(), 1u);
  // The 3 is the key and its blank, "BT ", so the line holds 100003 bytes.
  EXPECT_EQ(lines[0].size(), value.size() + 3);
}

TEST(ConfigLines, KeyValueSplit) {
  struct Case {
    const char* line;
    const char* key;
    const char* value;
  };
  // Only the first blank is used up, so "MYCALL  N0CALL" keeps its second blank at the front of
  // the value. A tab is no blank here and leaves both parts empty. Upper-casing touches ASCII
  // letters alone: z changes, while { and the high bytes stay.
  const Case cases[] = {
      {"MYCALL N0CALL-1", "MYCALL", "N0CALL-1"},
      {"mycall n0call-1", "MYCALL", "N0CALL-1"},
      {"MYCALL", "", ""},
      {"MYCALL ", "MYCALL", ""},
      {"MYCALL  N0CALL", "MYCALL", " N0CALL"},
      {" MYCALL N0CALL", "", ""},
      {"MYCALL\tN0CALL", "", ""},
      {"BT hello  world ", "BT", "HELLO  WORLD "},
      {"; comment line", ";", "COMMENT LINE"},
      {"B 600", "B", "600"},
      {"BT \xE4\xFC z{", "BT", "\xE4\xFC Z{"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    auto [key, value] = SplitKeyValue(c.line);
    EXPECT_EQ(key, c.key);
    EXPECT_EQ(value, c.value);
  }
}

class LoadConfigurationTest : public ::testing::Test {
 protected:
  // Resets the table before reading, so a test may call it repeatedly without values from one text
  // reaching the next. The echo is replaced, not appended to.
  void Load(const std::string& contents) {
    InitParameterTable(table);
    lines = ReadConfiguration(contents, table);
  }
  const Bytes& Value(int slot) { return table.value(slot); }

  ParameterTable table;
  std::vector<Bytes> lines;
};

// The echo keeps the case of the file while the table gets upper case. The comment, the REM line
// and the empty line are echoed too, though none of them matches a named slot.
TEST_F(LoadConfigurationTest, EchoesEveryLineAsRead) {
  Load("; SkyRelay settings\r\nmycall n0call-3\r\n\r\nREM nothing\r\nPORTA tnc");
  EXPECT_EQ(lines,
            (std::vector<std::string>{"READING SKYRELAY.INI FILE", "     ; SkyRelay settings",
                                      "     mycall n0call-3", "     ", "     REM nothing",
                                      "     PORTA tnc"}));
  EXPECT_EQ(Value(kMyCall), "N0CALL-3");
  EXPECT_EQ(Value(kPortA), "TNC");
}

TEST_F(LoadConfigurationTest, AssignmentRules) {
  Load("MYALIAS RELAY\rHOLD 10\rHOLD 30\rB 600\rBT beacon text\rBP WIDE1-1\rUNKNOWN x\r"
       "MYCALL\rCOMPORTA  1\r");
  EXPECT_EQ(Value(kMyCall), "noclue-10");  // a key without a blank changes nothing
  EXPECT_EQ(Value(kMyAlias), "RELAY");
  EXPECT_EQ(Value(kHold), "30");  // the later line wins
  EXPECT_EQ(Value(kInterval), "600");
  EXPECT_EQ(Value(kBeaconText), "BEACON TEXT");
  EXPECT_EQ(Value(kBeaconPath), "WIDE1-1");
  // The second blank after COMPORTA belongs to the value; nothing trims it on the way into the
  // table.
  EXPECT_EQ(Value(kComPortA), " 1");
  // Slots 27 to 61 have no name, so the empty key from the lone MYCALL line matches them all. They
  // stay empty because the value that comes with that key is empty as well.
  for (int slot = 27; slot <= 61; ++slot) EXPECT_EQ(Value(slot), "") << slot;
}

// The trailing blank makes this a key with an empty value, which overwrites the default, unlike a
// bare MYCALL.
TEST_F(LoadConfigurationTest, EmptyValue) {
  Load("MYCALL \r");
  EXPECT_EQ(Value(kMyCall), "");
}

// One file saved with each kind of line end, with a byte-order mark, or with the ends
// mixed: the same settings and the same echo (an LF CR pair adds an empty line).
TEST_F(LoadConfigurationTest, EveryLineEndGivesTheSameSettings) {
  const std::vector<std::string> settings = {"mycall n0call-3", "PORTA tnc", "B 600",
                                             "BT last line"};
  struct Case {
    const char* name;
    std::string contents;
    std::vector<std::string> echo;  // without the heading
  };
  auto joined = [&](const std::string& end) {
    std::string out;
    for (const std::string& line : settings) out += line + end;
    return out;
  };
  // Takes its vector by value, so `settings` itself stays without the indent.
  auto indented = [](std::vector<std::string> lines) {
    for (std::string& line : lines) line = "     " + line;
    return lines;
  };
  const std::vector<std::string> echo = indented(settings);
  const Case cases[] = {
      {"CR LF", joined("\r\n"), echo},
      {"LF", joined("\n"), echo},
      {"CR", joined("\r"), echo},
      {"no end on the last line", joined("\n").substr(0, joined("\n").size() - 1), echo},
      {"byte-order mark, LF", "\xEF\xBB\xBF" + joined("\n"), echo},
      {"mixed", "mycall n0call-3\r\nPORTA tnc\nB 600\rBT last line\r\n", echo},
      {"LF CR", joined("\n\r"),
       indented({"mycall n0call-3", "", "PORTA tnc", "", "B 600", "", "BT last line", ""})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Load(c.contents);
    EXPECT_EQ(Value(kMyCall), "N0CALL-3");
    EXPECT_EQ(Value(kPortA), "TNC");
    EXPECT_EQ(Value(kInterval), "600");
    EXPECT_EQ(Value(kBeaconText), "LAST LINE");
    std::vector<std::string> expected{"READING SKYRELAY.INI FILE"};
    expected.insert(expected.end(), c.echo.begin(), c.echo.end());
    EXPECT_EQ(lines, expected);
  }
}

TEST(ParameterTable, NamesAndDefaults) {
  ParameterTable table;
  InitParameterTable(table);
  int named = 0;
  for (int slot = 0; slot < kParameterSlots; ++slot) {
    if (!table.name(slot).empty()) ++named;
    if (slot != kMyCall) {
      EXPECT_EQ(table.value(slot), "") << slot;
    }
  }
  // 27 names in slots 0 to 26, plus HOLD in 62 and B in 63.
  EXPECT_EQ(named, 29);
  // Names are handed out by position in a list, so one added or lost in the middle would shift all
  // later ones away from their Slot numbers. These samples sit at the ends of the runs, such as
  // MYALIAS6 in 7 and PORTB in 26, where a shift shows.
  EXPECT_EQ(table.name(0), "MYCALL");
  EXPECT_EQ(table.name(7), "MYALIAS6");
  EXPECT_EQ(table.name(15), "UIWESTW");
  EXPECT_EQ(table.name(23), "GPSCOMPRESS");
  EXPECT_EQ(table.name(26), "PORTB");
  EXPECT_EQ(table.name(27), "");
  EXPECT_EQ(table.name(62), "HOLD");
  EXPECT_EQ(table.name(63), "B");
  EXPECT_EQ(table.value(kMyCall), "noclue-10");
}

}  // namespace
}  // namespace skyrelay::config
