// The iGate keys as the file gives them: what each takes, what is ignored and said, that the
// filter keeps its case, and that a file without them runs no iGate and changes nothing.
#include "config/igate_config.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "config/config_file.h"
#include "config/settings.h"

namespace skyrelay::config {
namespace {

IgateReading Read(const std::string& file) { return ReadIgate(SplitConfigLines(file)); }

constexpr const char* kLogin = "IGLOGIN n0call-10 13023\r\n";

TEST(ReadIgate, TakesEachKey) {
  struct Case {
    const char* lines;
    std::function<void(const IgateSettings&)> check;
  };
  const Case cases[] = {
      {"IGSERVER rotate.aprs2.net\r\n",
       [](const IgateSettings& s) {
         EXPECT_EQ(s.host, "rotate.aprs2.net");
         EXPECT_EQ(s.port, "14580");
       }},
      {"igserver Euro.APRS2.net:10152\r\n",
       [](const IgateSettings& s) {
         EXPECT_EQ(s.host, "euro.aprs2.net");
         EXPECT_EQ(s.port, "10152");
       }},
      {"IGSERVER [::1]:14580\r\n", [](const IgateSettings& s) { EXPECT_EQ(s.host, "::1"); }},
      {"IGSERVER [2001:DB8::1]\r\n",
       [](const IgateSettings& s) {
         EXPECT_EQ(s.host, "2001:db8::1");
         EXPECT_EQ(s.port, "14580");
       }},
      {"IGSERVER 127.0.0.1:014580\r\n", [](const IgateSettings& s) { EXPECT_EQ(s.port, "14580"); }},
      {"IGSERVER localhost\r\nIGLOGIN W1AW -1\r\n",
       [](const IgateSettings& s) {
         EXPECT_EQ(s.call, "W1AW");
         EXPECT_EQ(s.passcode, -1);
       }},
      {"IGSERVER localhost\r\nIGFILTER m/50 b/N0CALL*\r\n",
       [](const IgateSettings& s) { EXPECT_EQ(s.filter, "m/50 b/N0CALL*"); }},
      {"IGSERVER localhost\r\nIGFILTER   r/48.1/11.5/25  \r\n",
       [](const IgateSettings& s) { EXPECT_EQ(s.filter, "r/48.1/11.5/25"); }},
      {"IGSERVER localhost\r\nigtxvia wide1-1,WIDE2-1\r\n",
       [](const IgateSettings& s) {
         EXPECT_EQ(s.txVia, "WIDE1-1,WIDE2-1");
         EXPECT_TRUE(s.mayTransmit());
       }},
      {"IGSERVER localhost\r\nIGTXPORT b\r\n", [](const IgateSettings& s) { EXPECT_EQ(s.txPort, 1); }},
      {"IGSERVER localhost\r\nIGTXPORT A\r\n", [](const IgateSettings& s) { EXPECT_EQ(s.txPort, 0); }},
      {"IGSERVER localhost\r\nIGTXLIMIT 1 128\r\n",
       [](const IgateSettings& s) {
         EXPECT_EQ(s.tx.perMinute, 1);
         EXPECT_EQ(s.tx.perFiveMinutes, 128);
       }},
      {"IGSERVER localhost\r\nIGMAXHOPS 0\r\n", [](const IgateSettings& s) { EXPECT_EQ(s.tx.maxHops, 0); }},
      {"IGSERVER localhost\r\nDIGIFALLBACK on\r\n",
       [](const IgateSettings& s) { EXPECT_TRUE(s.digiFallback); }},
      // The last line with a key wins.
      {"IGSERVER one.example\r\nIGSERVER two.example:1\r\n",
       [](const IgateSettings& s) {
         EXPECT_EQ(s.host, "two.example");
         EXPECT_EQ(s.port, "1");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    IgateReading r = Read(std::string("MYCALL OWN-1\r\n") + kLogin + c.lines);
    ASSERT_TRUE(r.ignored.empty()) << IgnoredKeyText(r.ignored[0]);
    EXPECT_TRUE(r.settings.enabled);
    c.check(r.settings);
  }
}

TEST(ReadIgate, DefaultsWithoutTheOptionalKeys) {
  IgateReading r = Read(std::string("IGSERVER localhost\r\n") + kLogin);
  ASSERT_TRUE(r.ignored.empty());
  const IgateSettings& s = r.settings;
  EXPECT_TRUE(s.enabled);
  EXPECT_EQ(s.call, "N0CALL-10");
  EXPECT_EQ(s.passcode, 13023);
  EXPECT_TRUE(s.filter.empty());
  EXPECT_FALSE(s.mayTransmit());
  EXPECT_EQ(s.txPort, -1);
  EXPECT_EQ(s.tx.perMinute, 6);
  EXPECT_EQ(s.tx.perFiveMinutes, 10);
  EXPECT_EQ(s.tx.maxHops, 2);
  EXPECT_FALSE(s.digiFallback);
}

TEST(ReadIgate, IgnoresAndSaysValuesItDoesNotTake) {
  struct Case {
    const char* line;
    const char* text;
  };
  const Case cases[] = {
      {"IGSERVER host:", "SKYRELAY.INI line 3: IGSERVER HOST: ignored: IGSERVER takes a server "
                         "name or address and an optional :PORT (rotate.aprs2.net:14580)"},
      {"IGSERVER host:65536", nullptr},
      {"IGSERVER host:port", nullptr},
      {"IGSERVER ::1", nullptr},
      {"IGSERVER [::1", nullptr},
      {"IGSERVER [nothex]:1", nullptr},
      {"IGSERVER two words", nullptr},
      {"IGSERVER ho/st", nullptr},
      {"IGLOGIN N0CALL", "SKYRELAY.INI line 3: IGLOGIN N0CALL ignored: IGLOGIN takes a call of 1 "
                         "to 9 letters, digits and \"-\" and its passcode, or -1 to log in "
                         "unverified (IGLOGIN N0CALL-10 12345)"},
      {"IGLOGIN N0CALL 32768", nullptr},
      {"IGLOGIN N0CALL -2", nullptr},
      {"IGLOGIN TOOLONGCALL 1", nullptr},
      {"IGLOGIN N0/CALL 1", nullptr},
      {"IGFILTER m/50\x1B[2J", "SKYRELAY.INI line 3: IGFILTER m/50\\x1B[2J ignored: IGFILTER "
                               "takes a server-side filter of printable characters, at most 400 "
                               "(IGFILTER m/50)"},
      {"IGFILTER  ", nullptr},
      {"IGTXVIA WIDE1-16", nullptr},
      {"IGTXVIA WIDE1-1,", nullptr},
      {"IGTXVIA TOOLONG-1", nullptr},
      {"IGTXVIA A,B,C,D,E,F,G,H,I", nullptr},
      {"IGTXPORT C", "SKYRELAY.INI line 3: IGTXPORT C ignored: IGTXPORT takes A or B"},
      {"IGTXPORT AB", nullptr},
      {"IGTXLIMIT 6", nullptr},
      {"IGTXLIMIT 0 10", nullptr},
      {"IGTXLIMIT 10 6", nullptr},
      {"IGTXLIMIT 6 129", nullptr},
      {"IGMAXHOPS 8", "SKYRELAY.INI line 3: IGMAXHOPS 8 ignored: IGMAXHOPS takes a whole number "
                      "of digipeaters from 0 to 7"},
      {"IGMAXHOPS -1", nullptr},
      {"DIGIFALLBACK YES", nullptr},
      {"DIGIFALLBACK", "SKYRELAY.INI line 3: DIGIFALLBACK  ignored: DIGIFALLBACK takes ON or OFF"},
  };
  const std::string before = std::string("IGSERVER localhost\r\n") + kLogin;
  const IgateSettings good = Read(before).settings;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    IgateReading r = Read(before + c.line + "\r\n");
    ASSERT_EQ(r.ignored.size(), 1u);
    EXPECT_EQ(r.ignored[0].line, 3u);
    if (c.text) {
      EXPECT_EQ(IgnoredKeyText(r.ignored[0]), c.text);
    }
    // The earlier good lines stay in force.
    EXPECT_EQ(r.settings.host, good.host);
    EXPECT_EQ(r.settings.call, good.call);
    EXPECT_EQ(r.settings.filter, good.filter);
    EXPECT_EQ(r.settings.txVia, good.txVia);
    EXPECT_EQ(r.settings.txPort, good.txPort);
    EXPECT_EQ(r.settings.tx.perMinute, good.tx.perMinute);
    EXPECT_EQ(r.settings.tx.perFiveMinutes, good.tx.perFiveMinutes);
    EXPECT_EQ(r.settings.tx.maxHops, good.tx.maxHops);
    EXPECT_EQ(r.settings.digiFallback, good.digiFallback);
  }
}

TEST(ReadIgate, AServerWithoutALoginRunsNoIgate) {
  for (const char* file : {"IGSERVER localhost\r\n", "IGSERVER localhost\r\nIGLOGIN N0CALL x\r\n"}) {
    SCOPED_TRACE(file);
    IgateReading r = Read(file);
    EXPECT_FALSE(r.settings.enabled);
    EXPECT_TRUE(r.settings.host.empty());
    ASSERT_FALSE(r.ignored.empty());
    EXPECT_EQ(IgnoredKeyText(r.ignored.front()),
              "SKYRELAY.INI line 1: IGSERVER LOCALHOST ignored: IGSERVER takes an IGLOGIN line "
              "with the call to log in with");
  }
  // A login alone names no server: no iGate, nothing to say.
  IgateReading r = Read(kLogin);
  EXPECT_FALSE(r.settings.enabled);
  EXPECT_TRUE(r.ignored.empty());
}

// The keys stay out of the table: the same table, the same typed settings besides the iGate's,
// every line echoed as written; the ignored lines come in the order of the file, with the
// protections'.
TEST(LoadSettings, IgateLinesLeaveTheRestAlone) {
  const std::string base = "MYCALL OWN-1\r\nUIFLOOD WIDE\r\n";
  const std::string keys =
      "IGSERVER localhost:14580\r\nIGLOGIN OWN-1 -1\r\nIGFILTER m/50\r\nIGTXVIA WIDE1-1\r\n"
      "IGMAXHOPS 9\r\nHOPLIMIT 0\r\nIGTXPORT Q\r\n";
  Settings plain = LoadSettings(base);
  Settings with = LoadSettings(base + keys);
  EXPECT_FALSE(plain.config.igate.enabled);
  EXPECT_TRUE(plain.ignoredKeys.empty());
  EXPECT_EQ(with.encodingLines, plain.encodingLines);
  EXPECT_EQ(with.config.rules.names, plain.config.rules.names);
  EXPECT_EQ(with.config.startupFrame, plain.config.startupFrame);
  ASSERT_EQ(with.readLines.size(), plain.readLines.size() + 7);
  EXPECT_EQ(with.readLines[5], "     IGFILTER m/50");
  EXPECT_TRUE(with.config.igate.enabled);
  EXPECT_EQ(with.config.igate.filter, "m/50");
  ASSERT_EQ(with.ignoredKeys.size(), 3u);
  EXPECT_EQ(with.ignoredKeys[0].key, "IGMAXHOPS");
  EXPECT_EQ(with.ignoredKeys[1].key, "HOPLIMIT");
  EXPECT_EQ(with.ignoredKeys[2].key, "IGTXPORT");
}

}  // namespace
}  // namespace skyrelay::config
