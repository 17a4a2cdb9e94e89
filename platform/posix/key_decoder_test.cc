#include "platform/posix/key_decoder.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/fake_platform.h"

namespace skyrelay::platform::posix {
namespace {

using testing::Hex;
using testing::ToHex;

// Feeds `chunks` one after the other, taking every key that is complete after each, then
// flushes (end of input). Keys come back as hex, one string per key.
std::vector<std::string> Keys(KeyDecoder::Source source, const std::vector<std::string>& chunks) {
  KeyDecoder decoder(source);
  std::vector<std::string> keys;
  for (const std::string& chunk : chunks) {
    decoder.Feed(chunk);
    for (std::string k = decoder.Next(); !k.empty(); k = decoder.Next()) keys.push_back(ToHex(k));
  }
  for (std::string k = decoder.Next(true); !k.empty(); k = decoder.Next(true)) keys.push_back(ToHex(k));
  EXPECT_FALSE(decoder.HasBytes());
  return keys;
}

struct Case {
  const char* name;
  std::vector<std::string> chunksHex;
  std::vector<std::string> keysHex;
};

std::vector<std::string> FromHex(const std::vector<std::string>& chunksHex) {
  std::vector<std::string> chunks;
  for (const std::string& h : chunksHex) chunks.push_back(Hex(h));
  return chunks;
}

TEST(KeyDecoder, PipeBytesStandAsKeys) {
  const Case cases[] = {
      {"plain bytes", {"41 62 20 7E"}, {"41", "62", "20", "7E"}},
      {"F10 is one key", {"00 44"}, {"00 44"}},
      {"F10 split across reads", {"00", "44"}, {"00 44"}},
      {"NUL takes any scan byte", {"00 0D 00 00 41"}, {"00 0D", "00 00", "41"}},
      {"CR, LF and CR LF are one Enter each", {"0D 0A 0D 0A 0D"}, {"0D", "0D", "0D"}},
      {"LF alone", {"41 0A 0A 42"}, {"41", "0D", "0D", "42"}},
      {"CR LF split across reads", {"0D", "0A 41"}, {"0D", "41"}},
      {"LF CR is two Enters", {"0A 0D"}, {"0D", "0D"}},
      {"escape bytes are not decoded", {"1B 5B 41 7F 08"}, {"1B", "5B", "41", "7F", "08"}},
      {"high bytes as typed", {"C0 FF 80"}, {"C0", "FF", "80"}},
      {"lone NUL at end of input is dropped", {"41 00"}, {"41"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Keys(KeyDecoder::Source::kPipe, FromHex(c.chunksHex)), c.keysHex);
  }
}

TEST(KeyDecoder, TerminalSequencesBecomePcKeys) {
  const Case cases[] = {
      {"F1-F4 (SS3)", {"1B 4F 50 1B 4F 51 1B 4F 52 1B 4F 53"}, {"00 3B", "00 3C", "00 3D", "00 3E"}},
      {"F1-F4 (CSI)", {"1B 5B 31 31 7E 1B 5B 31 34 7E"}, {"00 3B", "00 3E"}},
      {"F5-F8", {"1B 5B 31 35 7E 1B 5B 31 37 7E 1B 5B 31 38 7E 1B 5B 31 39 7E"},
       {"00 3F", "00 40", "00 41", "00 42"}},
      {"F9-F12", {"1B 5B 32 30 7E 1B 5B 32 31 7E 1B 5B 32 33 7E 1B 5B 32 34 7E"},
       {"00 43", "00 44", "00 85", "00 86"}},
      {"arrows", {"1B 5B 41 1B 5B 42 1B 5B 43 1B 5B 44"}, {"00 48", "00 50", "00 4D", "00 4B"}},
      {"arrows in keypad mode", {"1B 4F 41 1B 4F 44"}, {"00 48", "00 4B"}},
      {"Home and End", {"1B 5B 48 1B 5B 46 1B 5B 31 7E 1B 5B 34 7E 1B 4F 48 1B 4F 46"},
       {"00 47", "00 4F", "00 47", "00 4F", "00 47", "00 4F"}},
      {"Insert Delete PgUp PgDn", {"1B 5B 32 7E 1B 5B 33 7E 1B 5B 35 7E 1B 5B 36 7E"},
       {"00 52", "00 53", "00 49", "00 51"}},
      {"modifiers ignored", {"1B 5B 31 3B 35 41 1B 5B 32 31 3B 32 7E"}, {"00 48", "00 44"}},
      {"Linux console F1 and F5", {"1B 5B 5B 41 1B 5B 5B 45"}, {"00 3B", "00 3F"}},
      {"F10 split across reads", {"1B 5B", "32 31", "7E"}, {"00 44"}},
      {"Backspace as DEL or BS", {"7F 08"}, {"08", "08"}},
      {"Enter", {"0D 0D 0A 0A"}, {"0D", "0D", "0D"}},
      {"lone Escape settled at flush", {"41 1B"}, {"41", "1B"}},
      {"Escape then a letter (Alt)", {"1B 78"}, {"1B", "78"}},
      {"unknown sequences dropped", {"1B 5B 39 39 7E 1B 5B 3F 32 35 68 1B 4F 5A 41"}, {"41"}},
      {"unfinished sequence dropped at flush", {"1B 5B 32"}, {}},
      {"overlong sequence dropped, not spilled as keys",
       {"1B 5B 31 31 31 31 31 31 31 31 31 31 31 31 31 31 31 31 31 31 7E 42"}, {"42"}},
      {"overlong sequence split across reads", {"1B 5B 31 31 31 31 31 31 31 31 31 31 31 31 31 31 31 31", "31 31", "31 7E 43"}, {"43"}},
      {"NUL from a terminal is no key", {"00 44"}, {"44"}},
      {"UTF-8 bytes as typed", {"C3 A9"}, {"C3", "A9"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Keys(KeyDecoder::Source::kTerminal, FromHex(c.chunksHex)), c.keysHex);
  }
}

// HasKey tells the wait whether a complete key is held, without taking it.
TEST(KeyDecoder, HasKeyOnlyForCompleteKeys) {
  KeyDecoder pipe(KeyDecoder::Source::kPipe);
  EXPECT_FALSE(pipe.HasKey());
  pipe.Feed(Hex("00"));
  EXPECT_FALSE(pipe.HasKey());
  EXPECT_TRUE(pipe.HasBytes());
  pipe.Feed(Hex("44"));
  EXPECT_TRUE(pipe.HasKey());
  EXPECT_EQ(ToHex(pipe.Next()), "00 44");
  pipe.Feed(Hex("0D 0A"));
  EXPECT_TRUE(pipe.HasKey());
  EXPECT_EQ(ToHex(pipe.Next()), "0D");
  EXPECT_FALSE(pipe.HasKey()) << "the LF of CR LF is no second key";
  EXPECT_TRUE(pipe.Next().empty());

  KeyDecoder term(KeyDecoder::Source::kTerminal);
  term.Feed(Hex("1B 5B"));
  EXPECT_FALSE(term.HasKey());
  EXPECT_TRUE(term.Next().empty());
  term.Feed(Hex("41"));
  EXPECT_TRUE(term.HasKey());
  EXPECT_EQ(ToHex(term.Next()), "00 48");
}

// A long paste is taken key by key; the buffer is compacted as it goes.
TEST(KeyDecoder, LongInputKeepsOrder) {
  KeyDecoder decoder(KeyDecoder::Source::kPipe);
  std::string expected, got;
  for (int round = 0; round < 50; ++round) {
    std::string chunk;
    for (int i = 0; i < 500; ++i) chunk += static_cast<char>('A' + (round + i) % 26);
    expected += chunk;
    decoder.Feed(chunk);
    for (int i = 0; i < 400; ++i) got += decoder.Next();
  }
  for (std::string k = decoder.Next(true); !k.empty(); k = decoder.Next(true)) got += k;
  EXPECT_EQ(got, expected);
}

}  // namespace
}  // namespace skyrelay::platform::posix
