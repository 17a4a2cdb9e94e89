#include "igate/server_line.h"

#include <gtest/gtest.h>

#include <string>

namespace skyrelay::igate {
namespace {

using namespace std::string_literals;

struct LineCase {
  std::string name;
  std::string line;
  Reason kind;
  // kPacket: the parts joined back as "SRC|DEST|ENTRY,ENTRY|info";
  // kLogresp: "CALL|verified or unverified|SERVER".
  std::string parts;
};

std::string Parts(const ServerLine& line) {
  if (line.kind == Reason::kLogresp) {
    return line.logresp.call + "|" + (line.logresp.verified ? "verified" : "unverified") + "|" +
           line.logresp.server;
  }
  if (line.kind != Reason::kPacket) return "";
  std::string path;
  for (const auto& entry : line.packet.path) path += (path.empty() ? "" : ",") + entry;
  return line.packet.source + "|" + line.packet.destination + "|" + path + "|" + line.packet.info;
}

TEST(ParseServerLine, Table) {
  const std::string kLongest = "N1ABC>APRS:" + std::string(kMaxLineLength - 11, 'x');
  const LineCase cases[] = {
      {"packet with CR LF", "N1ABC-7>APDW16,WIDE1-1,qAR,W2XYZ:!4903.50N/07201.75W-\r\n",
       Reason::kPacket, "N1ABC-7|APDW16|WIDE1-1,qAR,W2XYZ|!4903.50N/07201.75W-"},
      {"packet with a lone LF", "N1ABC>APRS,TCPIP*,qAC,T2TEST::W2XYZ    :hi{12\n", Reason::kPacket,
       "N1ABC|APRS|TCPIP*,qAC,T2TEST|:W2XYZ    :hi{12"},
      {"packet without path or line end", "N1ABC>APRS:>x", Reason::kPacket, "N1ABC|APRS||>x"},
      {"empty information", "N1ABC>APRS:\r\n", Reason::kPacket, "N1ABC|APRS||"},
      {"information keeps its colons and bytes", "A>B:x:y\x00\xB0"s, Reason::kPacket,
       "A|B||x:y\x00\xB0"s},
      {"heartbeat", "# aprsc 2.1.14 1 Jun 2025 10:00:00 GMT T2TEST 127.0.0.1:14580\r\n",
       Reason::kComment, ""},
      {"logresp verified", "# logresp N0CALL-10 verified, server T2TEST\r\n", Reason::kLogresp,
       "N0CALL-10|verified|T2TEST"},
      {"logresp unverified", "# logresp N0CALL unverified, server TEST", Reason::kLogresp,
       "N0CALL|unverified|TEST"},
      {"logresp of another form is a comment", "# logresp N0CALL maybe, server TEST",
       Reason::kComment, ""},
      {"longest line", kLongest + "\r\n", Reason::kPacket, "N1ABC|APRS||" + kLongest.substr(11)},
      {"one byte too long", kLongest + "x\r\n", Reason::kLineTooLong, ""},
      {"long comment too", "#" + std::string(kMaxLineLength, ' '), Reason::kLineTooLong, ""},
      {"empty line", "\r\n", Reason::kNotTnc2, ""},
      {"no colon", "N1ABC>APRS,WIDE1-1", Reason::kNotTnc2, ""},
      {"no arrow", "N1ABC:>x", Reason::kNotTnc2, ""},
      {"arrow after the colon", "N1ABC:>APRS", Reason::kNotTnc2, ""},
      {"CR inside", "N1ABC>APRS:>x\ry", Reason::kNotTnc2, ""},
      {"empty source", ">APRS:>x", Reason::kBadAddress, ""},
      {"source of ten", "N1ABCDEFGH>APRS:>x", Reason::kBadAddress, ""},
      {"blank in the destination", "N1ABC>AP RS:>x", Reason::kBadAddress, ""},
      {"empty path entry", "N1ABC>APRS,,WIDE1-1:>x", Reason::kBadAddress, ""},
      {"two stars", "N1ABC>APRS,WIDE1**:>x", Reason::kBadAddress, ""},
      {"star on the source", "N1ABC*>APRS:>x", Reason::kBadAddress, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ServerLine line = ParseServerLine(c.line);
    EXPECT_EQ(ReasonWord(line.kind), ReasonWord(c.kind));
    EXPECT_EQ(Parts(line), c.parts);
  }
}

TEST(PathNames, CallWithoutMarkOrSsid) {
  const std::vector<Bytes> path = {"RPT1*", "NOGATE-1", "TCPIP*"};
  EXPECT_TRUE(PathNames(path, {"TCPIP"}));
  EXPECT_TRUE(PathNames(path, {"TCPXX", "NOGATE"}));
  EXPECT_FALSE(PathNames(path, {"RPT", "TCPXX", "RFONLY"}));
  EXPECT_FALSE(PathNames({"TCPIPX", "XTCPIP"}, {"TCPIP"}));
}

TEST(IsQConstruct, QaAndALetter) {
  for (std::string_view entry : {"qAR", "qAO", "qAC", "qAX", "qAI", "qAr", "qAR*"}) {
    EXPECT_TRUE(IsQConstruct(entry)) << entry;
  }
  for (std::string_view entry : {"QAR", "qA", "qARX", "qBR", "qA1", "WIDE1"}) {
    EXPECT_FALSE(IsQConstruct(entry)) << entry;
  }
}

// The read in place and the copying parse judge a text alike and find the same parts; the
// view's entries are the parse's list, in order, empty entries and all refused.
TEST(ReadTnc2, AgreesWithParse) {
  const char* texts[] = {
      "N1ABC-7>APDW16,WIDE1-1*,qAR,W2XYZ:!4903.50N/07201.75W-",
      "N1ABC>APRS:>x",
      "N1ABC>APRS:",
      "N1ABC>APRS,WIDE1-1:",
      "N1ABC>APRS,:x",
      "N1ABC>APRS,WIDE1,:x",
      "N1ABC>APRS,,WIDE1:x",
      "N1ABC>APRS,WI DE:x",
      "N1ABC>APRS,TOOLONGCALL:x",
      "N1ABC>AP*RS:x",
      "N1ABC APRS:x",
      ">APRS:x",
      "N1ABC>APRS,TCPIP*,qAC,T2TEST::W2XYZ    :hi{12",
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    const Tnc2Parse parse = ParseTnc2(text);
    const Tnc2Read read = ReadTnc2(text);
    ASSERT_EQ(read.reason, parse.reason);
    if (parse.reason != Reason::kPacket) continue;
    EXPECT_EQ(read.packet.source, parse.packet.source);
    EXPECT_EQ(read.packet.destination, parse.packet.destination);
    EXPECT_EQ(read.packet.info, parse.packet.info);
    std::vector<std::string> entries;
    read.packet.AnyEntry([&](std::string_view entry) {
      entries.emplace_back(entry);
      return false;
    });
    EXPECT_EQ(entries, parse.packet.path);
    EXPECT_EQ(PacketPathNames(read.packet, {"TCPIP"}), PathNames(parse.packet.path, {"TCPIP"}));
  }
}

}  // namespace
}  // namespace skyrelay::igate
