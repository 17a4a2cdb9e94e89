#include "beacon/settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace skyrelay::beacon {
namespace {

BeaconSettings Parsed(const std::string& line) {
  BeaconParse parse = ParseBeaconLine(line);
  EXPECT_TRUE(parse.settings.has_value()) << line << ": " << parse.error;
  return parse.settings.value_or(BeaconSettings{});
}

// A line as Dire Wolf's own sample configuration writes it.
TEST(ParseBeaconLine, TakesDireWolfsSampleLine) {
  BeaconSettings s = Parsed(
      "PBEACON delay=1 every=30 overlay=S symbol=\"digi\" lat=42^37.14N long=071^20.83W "
      "power=50 height=20 gain=4 comment=\"Chelmsford MA\" via=WIDE1-1,WIDE2-1");
  EXPECT_EQ(s.kind, BeaconKind::kPosition);
  EXPECT_EQ(s.delaySeconds, 60);
  EXPECT_EQ(s.everySeconds, 1800);
  EXPECT_EQ(s.symbol, (Symbol{'S', '#'}));
  EXPECT_NEAR(s.latitude, 42 + 37.14 / 60, 1e-9);
  EXPECT_NEAR(s.longitude, -(71 + 20.83 / 60), 1e-9);
  ASSERT_TRUE(s.phg.has_value());
  EXPECT_EQ(*s.phg, (Phg{50, 20, 4, 0}));
  EXPECT_EQ(s.comment, "Chelmsford MA");
  EXPECT_EQ(s.via, "WIDE1-1,WIDE2-1");
  EXPECT_EQ(s.sendTo, (SendTo{true, false, false}));
  EXPECT_FALSE(s.messaging);
}

// Keys and the values other than comment= and info= in any case; those two as written,
// quotes anywhere in a word, "" inside quotes for one quote; Dire Wolf's defaults otherwise.
TEST(ParseBeaconLine, CaseQuotesAndDefaults) {
  BeaconSettings p = Parsed(
      "pbeacon LAT=49.0583 Lon=-72.03 Symbol=IGate comment=Digi\" on \"the\" \"\"hill\"\"\" "
      "via=wide2-1 sendto=a,is messaging=1 dir=ne");
  EXPECT_EQ(p.comment, "Digi on the \"hill\"");
  EXPECT_EQ(p.symbol, (Symbol{'I', '&'}));
  EXPECT_EQ(p.via, "WIDE2-1");
  EXPECT_EQ(p.sendTo, (SendTo{true, false, true}));
  EXPECT_TRUE(p.messaging);
  ASSERT_TRUE(p.phg.has_value());
  EXPECT_EQ(*p.phg, (Phg{0, 10, 0, 1}));  // dir= alone: the other figures at their least
  EXPECT_EQ(p.delaySeconds, kDefaultDelaySeconds);
  EXPECT_EQ(p.everySeconds, kDefaultEverySeconds);

  BeaconSettings c = Parsed("CBEACON\tinfo=\">SkyRelay, a digi\"  sendto=IG every=0:45 delay=0");
  EXPECT_EQ(c.kind, BeaconKind::kCustom);
  EXPECT_EQ(c.info, ">SkyRelay, a digi");
  EXPECT_EQ(c.sendTo, (SendTo{false, false, true}));
  EXPECT_EQ(c.everySeconds, 45);
  EXPECT_EQ(c.delaySeconds, 0);
  EXPECT_TRUE(c.via.empty());
  EXPECT_FALSE(Parsed("PBEACON lat=0 long=0").phg.has_value());
  EXPECT_EQ(Parsed("CBEACON info=x via=wide2-01,Relay-0,N2DIG-15").via, "WIDE2-1,RELAY,N2DIG-15");
}

TEST(ParseBeaconLine, DelayAndEvery) {
  struct Case {
    std::string value;
    std::optional<int> seconds;
  };
  std::vector<Case> cases{
      {"10", 600},  {"0:30", 30}, {"1:05", 65},        {"1440", 86400}, {"1441", std::nullopt},
      {"1:60", {}}, {"1:5", {}},  {"1.5", {}},         {"-1", {}},      {"", {}},
      {"0:", {}},   {":30", {}},  {"99999999999", {}}, {"1:05:00", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    BeaconParse parse = ParseBeaconLine("CBEACON info=x every=" + c.value);
    ASSERT_EQ(parse.settings.has_value(), c.seconds.has_value()) << parse.error;
    if (c.seconds) {
      EXPECT_EQ(parse.settings->everySeconds, *c.seconds);
    }
  }
}

TEST(ParseLatitudeLongitude, DireWolfsForms) {
  struct Case {
    std::string text;
    bool longitude;
    std::optional<double> degrees;
  };
  std::vector<Case> cases{
      {"49^03.50N", false, 49 + 3.5 / 60},
      {"49^03.50n", false, 49 + 3.5 / 60},
      {"33^19.38S", false, -(33 + 19.38 / 60)},
      {"9^5N", false, 9 + 5.0 / 60},
      {"49.0583", false, 49.0583},
      {"-33.5", false, -33.5},
      {"+33.5", false, 33.5},
      {"49.0583N", false, 49.0583},
      {"49.0583S", false, -49.0583},
      {"90^00.00N", false, 90},
      {"-90", false, -90},
      {"072^01.75W", true, -(72 + 1.75 / 60)},
      {"180^00.00E", true, 180},
      {"-180", true, -180},
      {"8.5E", true, 8.5},
      // Out of range, malformed, or a hemisphere said twice or not at all.
      {"90^00.01N", false, std::nullopt},
      {"90.0001", false, {}},
      {"180.5", true, {}},
      {"180^00.01W", true, {}},
      {"49^60.00N", false, {}},
      {"49^03.50", false, {}},
      {"49^03.50E", false, {}},
      {"072^01.75N", true, {}},
      {"100^00.00N", false, {}},
      {"1000^00.00E", true, {}},
      {"-49N", false, {}},
      {"49^-3N", false, {}},
      {"4.9e1", false, {}},
      {"nan", false, {}},
      {"inf", false, {}},
      {"", false, {}},
      {"N", false, {}},
      {"^N", false, {}},
      {"49^N", false, {}},
      {"49.", false, {}},
      {".5", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::optional<double> got = c.longitude ? ParseLongitude(c.text) : ParseLatitude(c.text);
    ASSERT_EQ(got.has_value(), c.degrees.has_value());
    if (c.degrees) {
      EXPECT_NEAR(*got, *c.degrees, 1e-12);
    }
  }
}

TEST(ParseSymbol, NamesAndTableCodePairs) {
  struct Case {
    std::string text;
    std::optional<Symbol> symbol;
  };
  std::vector<Case> cases{
      {"digi", Symbol{'/', '#'}},
      {"DIGI", Symbol{'/', '#'}},
      {"igate", Symbol{'I', '&'}},
      {"House", Symbol{'/', '-'}},
      {"repeater", Symbol{'/', 'r'}},
      {"/#", Symbol{'/', '#'}},
      {"\\&", Symbol{'\\', '&'}},
      {"S#", Symbol{'S', '#'}},
      {"9a", Symbol{'9', 'a'}},
      {"digipeater", std::nullopt},
      {"", {}},
      {"/", {}},
      {"/ ", {}},
      {"a#", {}},
      {"//#", {}},
      {"/\x7F", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseSymbol(c.text), c.symbol);
  }
}

// What is wrong, in the words the operator reads.
TEST(ParseBeaconLine, RefusalsSayWhatIsWrong) {
  struct Case {
    std::string line;
    std::string error;
  };
  const std::string pos = "PBEACON lat=49^03.50N long=072^01.75W ";
  std::vector<Case> cases{
      {"", "the line is empty; begin it with PBEACON or CBEACON"},
      {"OBEACON lat=1 long=2", "OBEACON: begin the line with PBEACON or CBEACON"},
      {"PBEACON=1 lat=1 long=2", "PBEACON=1: begin the line with PBEACON or CBEACON"},
      {"PBEACON long=072^01.75W", "PBEACON: the position is missing; give lat= and long="},
      {"PBEACON lat=91 long=0",
       "lat=91: write the latitude as 49^03.50N or 49.0583 (south negative), 90 degrees at most"},
      {"PBEACON lat=0 lon=072^01.75N",
       "lon=072^01.75N: write the longitude as 072^01.75W or -72.03 (west negative), 180 "
       "degrees at most"},
      {pos + "symbol=digipeater",
       "symbol=digipeater: unknown symbol; name one of digi, igate, house, repeater, or give "
       "the table and code (/#, \\&)"},
      {pos + "overlay=SS", "overlay=SS: an overlay is one letter or digit"},
      {pos + "comment=\"a b", "comment=\"a b: the quote is not closed; end the value with \""},
      {pos + "comment=a\x01"
             "b",
       "comment=a\\x01b: control bytes, 0xC0 and 0xDB cannot go in a beacon; write text"},
      {pos + "comment=" + std::string(237, 'x'),
       "PBEACON: the comment makes the information field 257 bytes, more than a frame carries "
       "(256); shorten it"},
      {pos + "gain=10", "gain=10: the gain is written in dB from 0 to 9"},
      {pos + "power=-5", "power=-5: write a number, 0 or more"},
      {pos + "dir=30",
       "dir=30: name the direction (N, NE, E, SE, S, SW, W, NW) or give degrees in steps of 45; "
       "leave it out for an omnidirectional antenna"},
      {pos + "messaging=yes", "messaging=yes: write messaging=1 or messaging=0"},
      {pos + "every=0", "every=0: a beacon cannot be sent all the time; give minutes (every=30)"},
      {pos + "delay=x", "delay=x: write minutes (10) or minutes:seconds (0:30), up to a day"},
      {pos + "via=WIDE1-1,,WIDE2-1",
       "via=WIDE1-1,,WIDE2-1: the digipeater  is not a call of one to six letters and digits "
       "with an SSID of 0 to 15"},
      {pos + "via=WIDE2-16",
       "via=WIDE2-16: the digipeater WIDE2-16 is not a call of one to six letters and digits "
       "with an SSID of 0 to 15"},
      {pos + "via=A,B,C,D,E,F,G,H,I", "via=A,B,C,D,E,F,G,H,I: a path holds at most 8 digipeaters"},
      {pos + "sendto=0",
       "sendto=0: the destination 0 is none of A, B (the links) and IS (APRS-IS); list several "
       "with commas: A,IS"},
      {pos + "lat=1", "lat=1: given twice; keep one"},
      {pos + "long=1", "long=1: given twice; keep one"},
      {pos + "comment", "comment: write each setting as key=value"},
      {pos + "infocmd=\"date\"",
       "infocmd=\"date\": the station runs no commands from its settings; write the text in "
       "info="},
      {pos + "compress=1", "compress=1: compressed positions are not supported; leave it out"},
      {pos + "info=x",
       "info=x: unknown setting for PBEACON; it takes delay, every, via, sendto, lat, long, "
       "symbol, overlay, comment, power, height, gain, dir, messaging"},
      {"CBEACON info=x lat=1",
       "lat=1: unknown setting for CBEACON; it takes delay, every, via, sendto, info"},
      {"CBEACON every=5", "CBEACON: the information field is missing; give info="},
      {"CBEACON info=", "info=: the information field is empty; write it after info="},
      {"CBEACON info=" + std::string(257, 'x'),
       "CBEACON: info= is 257 bytes, more than a frame carries (256); shorten it"},
      {"CBEACON info=\"a\xC0\"",
       "info=\"a\\xC0\": control bytes, 0xC0 and 0xDB cannot go in a beacon; write text"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    BeaconParse parse = ParseBeaconLine(c.line);
    EXPECT_FALSE(parse.settings.has_value());
    EXPECT_EQ(parse.error, c.error);
  }
  // Just inside the limits.
  EXPECT_TRUE(ParseBeaconLine(pos + "comment=" + std::string(236, 'x')).settings);
  EXPECT_TRUE(ParseBeaconLine("CBEACON info=" + std::string(256, 'x')).settings);
  EXPECT_TRUE(ParseBeaconLine(pos + "via=A,B,C,D,E,F,G,H-15").settings);
}

}  // namespace
}  // namespace skyrelay::beacon
