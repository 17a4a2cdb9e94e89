#include "app/station.h"

#include <gtest/gtest.h>

#include <memory>

#include "app/station.h"
#include "app/station.h"
#include "tests/support/fake_platform.h"

namespace skyrelay::app {
namespace {

using testing::FakePlatform;
using testing::Hex;
using testing::ToHex;

const std::string kNine(9, ' ');
const std::string kUp("\0H", 2);
const std::string kF10("\0D", 2);

class Console : public ::testing::Test {
 protected:
  void SetUp() override {
    fp.config.contents =
        "MYCALL ab1c-7\r\nMYALIAS 1ABC\r\nBAUDA 9600\r\nhold 30\r\nBT hi\r\nBP WIDE1-1\r\n";
    st = std::make_unique<Station>(fp.platform);
    st->StartUp();
    ASSERT_FALSE(st->Ended());
    fp.display.lines.clear();
  }

  // Types `keys` (each byte a key, or the given key strings) one poll each.
  void Keys(const std::vector<std::string>& keys) {
    for (const std::string& k : keys) {
      fp.keyboard.Press(k);
      st->PollKeyboard();
    }
  }
  void Type(const std::string& text) {
    fp.keyboard.Type(text);
    while (!fp.keyboard.keys.empty()) st->PollKeyboard();
  }

  std::string Row25() const { return st->screen().RowText(25); }

  FakePlatform fp;
  std::unique_ptr<Station> st;
};

TEST_F(Console, CommandsAndTheirAnswers) {
  struct Case {
    std::string typed;  // Enter included
    std::vector<std::string> lines;
  };
  const std::string help =
      "MYCALL, MYALIAS, MYALIAS1, MYALIAS2, MYALIAS3, MYALIAS4, MYALIAS5, MYALIAS6, UINORTH, "
      "UISOUTH, UIEAST, UIWEST, UINORTHW, UISOUTHW, UIEASTW, UIWESTW, BAUDA, COMPORTA, PORTA, "
      "BT, BP, UIFLOOD, UITRACE, GPSCOMPRESS, BAUDB, COMPORTB, PORTB, HOLD, B";
  const Case cases[] = {
      // Encoded values start above "z" and are shown through the padded decoder.
      {"mycall\r", {"command:mycall", kNine + "MYCALL AB1C  -7"}},
      {"MyCaLl\r", {"command:MyCaLl", kNine + "MYCALL AB1C  -7"}},
      // The beacon frame starts with FEND: its first 7 bytes C0 00 82 A0 A4 A6 40 decode.
      {"bp\r", {"command:bp", kNine + "BP `" + std::string(1, '\0') + "APRS-0"}},
      // A call beginning with a digit encodes below "z" and is shown raw.
      {"myalias\r", {"command:myalias", kNine + "MYALIAS " + Hex("62 82 84 86 40 40 60")}},
      // Text values as stored (upper case).
      {"bauda\r", {"command:bauda", kNine + "BAUDA 9600"}},
      {"HOLD\r", {"command:HOLD", kNine + "HOLD 30"}},
      {"bt\r", {"command:bt", kNine + "BT HI"}},
      {"b\r", {"command:b", kNine + "B "}},
      {"help\r", {"command:help", help}},
      {"HeLp\r", {"command:HeLp", help}},
      // Not HELP and no name.
      {"help \r", {"command:help ", kNine + "EH?"}},
      {"foo\r", {"command:foo", kNine + "EH?"}},
      {"mycal\r", {"command:mycal", kNine + "EH?"}},
      // The empty command names the first nameless slot: nine blanks, "", " ", "".
      {"\r", {"command:", std::string(10, ' ')}},
      // Leading blanks never enter the buffer; later ones do.
      {"   bauda\r", {"command:bauda", kNine + "BAUDA 9600"}},
      {" bauda \r", {"command:bauda ", kNine + "EH?"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToHex(c.typed));
    fp.display.lines.clear();
    Type(c.typed);
    EXPECT_EQ(fp.display.lines, c.lines);
    EXPECT_TRUE(st->commandBuffer().empty());
    EXPECT_EQ(Row25(), std::string(80, ' '));
    EXPECT_FALSE(st->Ended());
  }
  // A query changes no value.
  EXPECT_EQ(st->parameters().value(config::kBaudA), "9600");
}

TEST_F(Console, EndInAnyCaseStopsTheStation) {
  for (const char* typed : {"end\r", "END\r", "eNd\r"}) {
    SCOPED_TRACE(typed);
    SetUp();
    Type(typed);
    EXPECT_EQ(fp.display.lines,
              (std::vector<std::string>{std::string("command:") + std::string(typed, 3),
                                        "SKYRELAY terminating"}));
    ASSERT_TRUE(st->Ended());
    EXPECT_FALSE(st->outcome()->failure);
    EXPECT_FALSE(st->outcome()->failure.has_value());
  }
}

TEST_F(Console, EditingKeysAndTheCommandRow) {
  struct Case {
    std::vector<std::string> keys;
    std::string buffer;
    std::string row;  // the start of row 25
  };
  const std::string nul(1, '\0');
  const Case cases[] = {
      {{" "}, "", "CMD:  "},
      {{" ", " ", "a", " ", "b"}, "a b", "CMD:a b "},
      {{"\x08"}, "", "CMD: "},
      {{"a", "b", "\x08"}, "a", "CMD:a  "},  // the trailing blank wipes the removed byte
      {{"a", kUp}, "a" + kUp, "CMD:a" + kUp + " "},
      {{"a", kUp, "\x08"}, "a" + nul, "CMD:a" + nul + " "},  // only the scan code goes
      {{"\x1B", "\x07", "\t"}, "\x1B\x07\t", "CMD:\x1B\x07\t "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToHex(c.buffer));
    SetUp();
    const int row = st->screen().row(), column = st->screen().column();
    Keys(c.keys);
    EXPECT_EQ(ToHex(st->commandBuffer()), ToHex(c.buffer));
    EXPECT_EQ(ToHex(Row25().substr(0, c.row.size())), ToHex(c.row));
    EXPECT_EQ(Row25().substr(c.row.size()), std::string(80 - c.row.size(), ' '));
    // The command row never moves the log cursor.
    EXPECT_EQ(st->screen().row(), row);
    EXPECT_EQ(st->screen().column(), column);
    EXPECT_TRUE(fp.display.lines.empty());
  }
}

TEST_F(Console, PollReturnsTheKeyAndNothingWithoutOne) {
  EXPECT_EQ(st->PollKeyboard(), "");
  EXPECT_EQ(Row25(), std::string(80, ' '));  // nothing drawn
  fp.keyboard.Press("x");
  EXPECT_EQ(st->PollKeyboard(), "x");
  fp.keyboard.Press(kUp);
  EXPECT_EQ(st->PollKeyboard(), kUp);
  fp.keyboard.Press("\x08");
  EXPECT_EQ(st->PollKeyboard(), "");  // Backspace becomes the empty key
  fp.keyboard.Press("\r");
  EXPECT_EQ(st->PollKeyboard(), "\r");
}

TEST_F(Console, ArrowKeyThenEnterIsNotAName) {
  Keys({kUp, "\r"});
  EXPECT_EQ(fp.display.lines, (std::vector<std::string>{"command:" + kUp, kNine + "EH?"}));
}

TEST_F(Console, HelpIsOneLogicalLineWrappedAt80Columns) {
  Type("help\r");
  ASSERT_EQ(fp.display.lines.size(), 2u);
  const std::string& help = fp.display.lines[1];
  ASSERT_GT(help.size(), 160u);
  const int helpRows = static_cast<int>(help.size() + 79) / 80;
  // The answer of the next command starts on the row after the wrapped help.
  Type("bauda\r");
  const int answerRow = st->screen().row() - 1;
  EXPECT_EQ(st->screen().RowText(answerRow).substr(0, 19), kNine + "BAUDA 9600");
  const int firstHelpRow = answerRow - 1 - helpRows;
  for (int i = 0; i < helpRows; ++i) {
    std::string part = help.substr(80 * i, 80);
    EXPECT_EQ(st->screen().RowText(firstHelpRow + i), part + std::string(80 - part.size(), ' '));
  }
}

// Row 25 holds "CMD:", the command and one blank in 80 columns. A longer command shows its
// last 75 bytes: the row never wraps, the log above never moves, and column 80 only ever
// holds the trailing blank, so clearing 79 columns leaves the row blank.
TEST_F(Console, LongCommandShowsItsTailOnRow25) {
  struct Case {
    const char* what;
    std::vector<std::string> keys;  // typed one key per poll
    std::string row;                // row 25, all 80 columns
  };
  auto letters = [](size_t n) {
    std::string text;
    for (size_t i = 0; i < n; ++i) text.push_back(static_cast<char>('a' + i % 26));
    return text;
  };
  auto each = [](const std::string& text) {
    std::vector<std::string> keys;
    for (char c : text) keys.push_back(std::string(1, c));
    return keys;
  };
  auto plus = [](std::vector<std::string> keys, const std::vector<std::string>& more) {
    keys.insert(keys.end(), more.begin(), more.end());
    return keys;
  };
  const std::string l200 = letters(200);
  const Case cases[] = {
      {"74 bytes: one blank column left", each(letters(74)), "CMD:" + letters(74) + "  "},
      {"75 bytes: the blank in column 80", each(letters(75)), "CMD:" + letters(75) + " "},
      {"76 bytes: the first one scrolls off", each(letters(76)),
       "CMD:" + letters(76).substr(1) + " "},
      {"200 bytes", each(l200), "CMD:" + l200.substr(125) + " "},
      {"200 bytes, then Backspace", plus(each(l200), {"\x08"}),
       "CMD:" + l200.substr(124, 75) + " "},
      {"76 bytes, then Backspace: the whole command again", plus(each(letters(76)), {"\x08"}),
       "CMD:" + letters(75) + " "},
      {"an extended key at the end", plus(each(letters(80)), {kUp}),
       "CMD:" + (letters(80) + kUp).substr(7) + " "},
      {"the whole bounded buffer", each(std::string(kMaxCommandBytes + 5, 'q')),
       "CMD:" + std::string(75, 'q') + " "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    std::vector<Bytes> before;
    for (int row = 1; row <= 24; ++row) before.push_back(st->screen().RowText(row));
    const int logRow = st->screen().row(), logColumn = st->screen().column();
    Keys(c.keys);
    ASSERT_EQ(c.row.size(), 80u);
    EXPECT_EQ(ToHex(Row25()), ToHex(c.row));
    for (int row = 1; row <= 24; ++row) EXPECT_EQ(st->screen().RowText(row), before[row - 1]) << row;
    EXPECT_EQ(st->screen().row(), logRow);
    EXPECT_EQ(st->screen().column(), logColumn);
    // The command runs whole, and Enter leaves nothing of it on the row.
    const std::string buffer = st->commandBuffer();
    Type("\r");
    EXPECT_EQ(Row25(), std::string(80, ' '));
    ASSERT_EQ(fp.display.lines.size(), 2u);
    EXPECT_EQ(fp.display.lines[0], "command:" + buffer);
    EXPECT_EQ(fp.display.lines[1], kNine + "EH?");
  }
}

// Keys from a file or pipe may never bring an Enter: the buffer stops growing at
// kMaxCommandBytes (whole keys only), and Enter and F10 work as ever.
TEST_F(Console, CommandBufferIsBounded) {
  Type(std::string(kMaxCommandBytes - 1, 'x'));
  Keys({kUp});  // two bytes do not fit into the one left
  EXPECT_EQ(st->commandBuffer(), std::string(kMaxCommandBytes - 1, 'x'));
  Type("yz");
  EXPECT_EQ(st->commandBuffer(), std::string(kMaxCommandBytes - 1, 'x') + "y");
  Keys({"\x08", "w"});
  EXPECT_EQ(st->commandBuffer(), std::string(kMaxCommandBytes - 1, 'x') + "w");
  Type("\r");
  EXPECT_EQ(fp.display.lines,
            (std::vector<std::string>{"command:" + std::string(kMaxCommandBytes - 1, 'x') + "w",
                                      kNine + "EH?"}));

  Type(std::string(kMaxCommandBytes + 10, 'x'));
  EXPECT_EQ(st->commandBuffer().size(), kMaxCommandBytes);
  fp.keyboard.Press(kF10);
  st->RunPass();
  ASSERT_TRUE(st->Ended());
  EXPECT_FALSE(st->outcome()->failure);
}

TEST_F(Console, F10GoesIntoTheRowAndThenStopsTheStation) {
  fp.keyboard.Type("ab");
  fp.keyboard.Press(kF10);
  for (int i = 0; i < 3 && !st->Ended(); ++i) st->RunPass();
  ASSERT_TRUE(st->Ended());
  EXPECT_FALSE(st->outcome()->failure);
  EXPECT_EQ(ToHex(Row25().substr(0, 8)), ToHex("CMD:ab" + kF10));
  // The typed text is not run.
  for (const std::string& line : fp.display.lines) EXPECT_EQ(line.find("command:"), std::string::npos);
}

}  // namespace
}  // namespace skyrelay::app
