#include "igate/message.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/frame_builder.h"

namespace skyrelay::igate {
namespace {

using testing::ExplicitText;
using testing::KissFrame;

TEST(RecognizeMessage, Table) {
  struct MessageCase {
    std::string info;
    bool message;
    std::string addressee, text, id;
  };
  const MessageCase cases[] = {
      {":N1ABC-7  :Hello there{12", true, "N1ABC-7", "Hello there", "12"},
      {":N1ABC    :no number", true, "N1ABC", "no number", ""},
      {":N1ABC    :ack12", true, "N1ABC", "ack12", ""},
      {":N1ABC    :reply{AB}CD", true, "N1ABC", "reply", "AB"},
      {":N1ABC    :", true, "N1ABC", "", ""},
      {":N1ABC    :a{b{c", true, "N1ABC", "a{b", "c"},
      {":N1ABC    :braces {not a number!", true, "N1ABC", "braces {not a number!", ""},
      {":N1ABC    :long {123456", true, "N1ABC", "long {123456", ""},
      {":BLN1     :bulletin", true, "BLN1", "bulletin", ""},
      {":N1ABC   :eight wide", false, "", "", ""},
      {":         :nobody", false, "", "", ""},
      {"N1ABC    :no colon first", false, "", "", ""},
      {":N1ABC", false, "", "", ""},
      {"", false, "", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.info);
    auto message = RecognizeMessage(c.info);
    ASSERT_EQ(message.has_value(), c.message);
    if (!message) continue;
    EXPECT_EQ(message->addressee, c.addressee);
    EXPECT_EQ(message->text, c.text);
    EXPECT_EQ(message->id, c.id);
  }
}

Tnc2Packet Packet(std::string source, std::string destination, std::vector<Bytes> path,
                  std::string info) {
  return {std::move(source), std::move(destination), std::move(path), std::move(info)};
}

TEST(BuildThirdParty, FrameForRf) {
  const Tnc2Packet message =
      Packet("W1AW", "APRS", {"TCPIP*", "qAC", "T2TEST"}, ":N1ABC-7  :Hello{12");
  struct BuildCase {
    std::string name;
    Tnc2Packet packet;
    std::string call, via;
    int subPort;
    Reason reason;
    std::string frame;  // kGated: as ExplicitText writes it
  };
  const BuildCase cases[] = {
      // The internet path with its q construct stays behind: TCPIP and the iGate only.
      {"message through WIDE1-1", message, "N0CALL-10", "WIDE1-1", 0, Reason::kGated,
       "N0CALL-10>APRS,WIDE1-1/0:}W1AW>APRS,TCPIP,N0CALL-10*::N1ABC-7  :Hello{12"},
      {"no via path, sub-port 3", message, "N0CALL", "", 3, Reason::kGated,
       "N0CALL>APRS/3:}W1AW>APRS,TCPIP,N0CALL*::N1ABC-7  :Hello{12"},
      {"two entries, lower case", message, "n0call", "wide1-1,wide2-1", 0, Reason::kGated,
       "N0CALL>APRS,WIDE1-1,WIDE2-1/0:}W1AW>APRS,TCPIP,N0CALL*::N1ABC-7  :Hello{12"},
      {"call of seven", message, "N0CALLX", "", 0, Reason::kBadCall, ""},
      {"call SSID 16", message, "N0CALL-16", "", 0, Reason::kBadCall, ""},
      {"call with a star", message, "N0CALL*", "", 0, Reason::kBadCall, ""},
      {"empty call", message, "", "", 0, Reason::kBadCall, ""},
      {"via with a star", message, "N0CALL", "WIDE1-1*", 0, Reason::kBadVia, ""},
      {"via with a sub-port", message, "N0CALL", "WIDE1-1/5", 0, Reason::kBadVia, ""},
      {"via with an empty entry", message, "N0CALL", "WIDE1-1,", 0, Reason::kBadVia, ""},
      {"via of nine", message, "N0CALL", "A,B,C,D,E,F,G,H,I", 0, Reason::kBadVia, ""},
      {"via entry too long", message, "N0CALL", "WIDEWIDE1-1", 0, Reason::kBadVia, ""},
      {"sub-port 16", message, "N0CALL", "", 16, Reason::kBadVia, ""},
      {"FEND in the information",
       Packet("W1AW", "APRS", {},
              ":N1ABC    :a\xC0"
              "b"),
       "N0CALL", "", 0, Reason::kKissByte, ""},
      {"FESC in the information", Packet("W1AW", "APRS", {}, ":N1ABC    :a\xDB"), "N0CALL", "", 0,
       Reason::kKissByte, ""},
      {"longest information", Packet("W1AW", "APRS", {}, std::string(256 - 25, 'x')), "N0CALL", "",
       0, Reason::kGated, "N0CALL>APRS/0:}W1AW>APRS,TCPIP,N0CALL*:" + std::string(231, 'x')},
      {"one byte longer", Packet("W1AW", "APRS", {}, std::string(256 - 24, 'x')), "N0CALL", "", 0,
       Reason::kTooLongForRf, ""},
      {"source no address", Packet("W1:AW", "APRS", {}, ">x"), "N0CALL", "", 0, Reason::kNotTnc2,
       ""},
      {"LF in the information", Packet("W1AW", "APRS", {}, ">x\ny"), "N0CALL", "", 0,
       Reason::kNotTnc2, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ThirdParty built = BuildThirdParty(c.packet, c.call, c.via, c.subPort);
    EXPECT_EQ(ReasonWord(built.reason), ReasonWord(c.reason));
    EXPECT_EQ(built.frame.empty() ? "" : ExplicitText(built.frame), c.frame);
    // The frame is the one the test's own encoder makes of the same text.
    if (built.reason == Reason::kGated) {
      EXPECT_EQ(built.frame, KissFrame(c.frame));
    }
  }
}

}  // namespace
}  // namespace skyrelay::igate
