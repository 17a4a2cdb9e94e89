#include "igate/heard_table.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/support/frame_builder.h"

namespace skyrelay::igate {
namespace {

using testing::KissFrame;

constexpr int64_t kNow = 100000;

// A message from W1AW on the internet to `addressee`.
Tnc2Packet FromInternet(std::string text = "hi{1", std::string addressee = "N1ABC-7",
                        std::vector<Bytes> path = {"TCPIP*", "qAC", "T2TEST"}) {
  std::string padded = addressee + std::string(9 - addressee.size(), ' ');
  return {"W1AW", "APRS", std::move(path), ":" + padded + ":" + text};
}

// A position report from W1AW on the internet.
Tnc2Packet Position(std::string info = "!4903.50N/07201.75W-",
                    std::vector<Bytes> path = {"TCPIP*", "qAC", "T2TEST"}) {
  return {"W1AW", "APRS", std::move(path), std::move(info)};
}

TxDecision DecideFor(const HeardTable& table, const Tnc2Packet& packet, int64_t now) {
  return table.Decide(packet, now);
}

void Send(HeardTable& table, const Tnc2Packet& packet, int64_t now) {
  table.RecordSent(packet, now);
}

struct DecisionCase {
  std::string name;
  std::function<void(HeardTable&)> history;  // what the table heard and sent before kNow
  Tnc2Packet packet;
  Reason reason;
};

TEST(HeardTable, Decisions) {
  auto heardDirect = [](HeardTable& t) {
    t.NoteHeardFrame(KissFrame("N1ABC-7>APRS,WIDE1-1:>here"), kNow - 600);
  };
  const DecisionCase cases[] = {
      {"heard direct", heardDirect, FromInternet(), Reason::kAddresseeLocal},
      {"not a message",
       heardDirect,
       {"W1AW", "APRS", {"TCPIP*"}, ":N1ABC-7:short"},
       Reason::kNotMessage},
      {"addressee in other case", heardDirect, FromInternet("hi", "n1abc-7"),
       Reason::kAddresseeLocal},
      {"through two digipeaters",
       [](HeardTable& t) {
         t.NoteHeardFrame(KissFrame("N1ABC-7>APRS,KB2DIG*,WIDE1*,W3DIG*,WIDE2*:>x"), kNow - 60);
       },
       FromInternet(), Reason::kAddresseeLocal},
      {"through three digipeaters",
       [](HeardTable& t) {
         t.NoteHeardFrame(KissFrame("N1ABC-7>APRS,KB2DIG*,W3DIG*,N4DIG*:>x"), kNow - 60);
       },
       FromInternet(), Reason::kAddresseeTooFar},
      {"near long ago, far lately",
       [](HeardTable& t) {
         t.NoteRf("N1ABC-7", 0, kNow - 3600);
         t.NoteRf("N1ABC-7", 5, kNow - 10);
       },
       FromInternet(), Reason::kAddresseeTooFar},
      {"far long ago, near lately",
       [](HeardTable& t) {
         t.NoteRf("N1ABC-7", 5, kNow - 3000);
         t.NoteRf("N1ABC-7", 1, kNow - 10);
       },
       FromInternet(), Reason::kAddresseeLocal},
      {"last heard just within the hour",
       [](HeardTable& t) { t.NoteRf("N1ABC-7", 0, kNow - 3599); }, FromInternet(),
       Reason::kAddresseeLocal},
      {"heard an hour ago", [](HeardTable& t) { t.NoteRf("N1ABC-7", 0, kNow - 3600); },
       FromInternet(), Reason::kAddresseeNotHeard},
      {"never heard", [](HeardTable&) {}, FromInternet(), Reason::kAddresseeNotHeard},
      {"another SSID heard", [](HeardTable& t) { t.NoteRf("N1ABC-8", 0, kNow - 10); },
       FromInternet(), Reason::kAddresseeNotHeard},
      // Brought to RF by another iGate: not heard on RF itself.
      {"heard only inside a third-party frame",
       [](HeardTable& t) {
         t.NoteHeardFrame(KissFrame("GATE>APRS:}N1ABC-7>APRS,TCPIP,GATE*:>x"), kNow - 10);
       },
       FromInternet(), Reason::kAddresseeNotHeard},
      {"heard via the internet too",
       [](HeardTable& t) {
         t.NoteRf("N1ABC-7", 0, kNow - 100);
         t.NoteServerPacket({"N1ABC-7", "APRS", {"TCPIP*", "qAC", "T2X"}, ">x"}, kNow - 50);
       },
       FromInternet(), Reason::kAddresseeOnInternet},
      {"seen on RF gating from the internet",
       [](HeardTable& t) {
         t.NoteHeardFrame(KissFrame("N1ABC-7>APRS:}K2XY>APRS,TCPIP,N1ABC-7*:>x"), kNow - 10);
       },
       FromInternet(), Reason::kAddresseeOnInternet},
      {"server packet gated from RF does not count",
       [](HeardTable& t) {
         t.NoteRf("N1ABC-7", 0, kNow - 100);
         t.NoteServerPacket({"N1ABC-7", "APRS", {"WIDE1-1", "qAR", "K2XY"}, ">x"}, kNow - 50);
       },
       FromInternet(), Reason::kAddresseeLocal},
      {"sender on RF",
       [](HeardTable& t) {
         t.NoteRf("N1ABC-7", 0, kNow - 10);
         t.NoteHeardFrame(KissFrame("W1AW>APRS,KB2DIG*,W3DIG*,N4DIG*,K5DIG*:>x"), kNow - 100);
       },
       FromInternet(), Reason::kSenderOnRf},
      {"sender with NOGATE", heardDirect, FromInternet("hi", "N1ABC-7", {"NOGATE", "qAR", "K2XY"}),
       Reason::kSenderNoGate},
      {"sender through TCPXX", heardDirect, FromInternet("hi", "N1ABC-7", {"TCPXX*", "qAX", "T2"}),
       Reason::kSenderNoGate},
      {"the same message sent lately",
       [&](HeardTable& t) {
         heardDirect(t);
         Send(t, FromInternet(), kNow - 29);
       },
       FromInternet(), Reason::kDuplicateMessage},
      {"the same message after the hold",
       [&](HeardTable& t) {
         heardDirect(t);
         Send(t, FromInternet(), kNow - 30);
       },
       FromInternet(), Reason::kAddresseeLocal},
      {"another message number",
       [&](HeardTable& t) {
         heardDirect(t);
         Send(t, FromInternet("hi{1"), kNow - 5);
       },
       FromInternet("hi{2"), Reason::kAddresseeLocal},
      {"six in the last minute",
       [&](HeardTable& t) {
         heardDirect(t);
         for (int i = 0; i < 6; ++i) Send(t, FromInternet("m" + std::to_string(i)), kNow - 59 + i);
       },
       FromInternet(), Reason::kTxRate},
      {"five in the last minute",
       [&](HeardTable& t) {
         heardDirect(t);
         for (int i = 0; i < 6; ++i) Send(t, FromInternet("m" + std::to_string(i)), kNow - 60 + i);
       },
       FromInternet(), Reason::kAddresseeLocal},
      {"ten in five minutes",
       [&](HeardTable& t) {
         heardDirect(t);
         for (int i = 0; i < 10; ++i)
           Send(t, FromInternet("m" + std::to_string(i)), kNow - 290 + 20 * i);
       },
       FromInternet(), Reason::kTxRate},
      {"nine in five minutes",
       [&](HeardTable& t) {
         heardDirect(t);
         for (int i = 0; i < 10; ++i)
           Send(t, FromInternet("m" + std::to_string(i)), kNow - 300 + 20 * i);
       },
       FromInternet(), Reason::kAddresseeLocal},
      // The sender's next position after a message of its went to RF.
      {"position after a message", [&](HeardTable& t) {
         heardDirect(t);
         Send(t, FromInternet(), kNow - 100);
       },
       Position(), Reason::kSenderPosition},
      {"Mic-E position after a message", [&](HeardTable& t) {
         heardDirect(t);
         Send(t, FromInternet(), kNow - 100);
       },
       Position("`c51l+>/]"), Reason::kSenderPosition},
      {"position with no message before", heardDirect, Position(), Reason::kNotMessage},
      {"second position after one message", [&](HeardTable& t) {
         heardDirect(t);
         Send(t, FromInternet(), kNow - 100);
         Send(t, Position(), kNow - 50);
       },
       Position(), Reason::kNotMessage},
      {"position over an hour after the message", [&](HeardTable& t) {
         heardDirect(t);
         Send(t, FromInternet(), kNow - 3600);
       },
       Position(), Reason::kNotMessage},
      {"status, not a position, after a message", [&](HeardTable& t) {
         heardDirect(t);
         Send(t, FromInternet(), kNow - 100);
       },
       Position(">status"), Reason::kNotMessage},
      {"position of another station", [&](HeardTable& t) {
         heardDirect(t);
         Send(t, FromInternet(), kNow - 100);
       },
       {"K9XYZ", "APRS", {"TCPIP*", "qAC", "T2"}, "!4903.50N/07201.75W-"}, Reason::kNotMessage},
      {"position with NOGATE after a message", [&](HeardTable& t) {
         heardDirect(t);
         Send(t, FromInternet(), kNow - 100);
       },
       Position("!4903.50N/07201.75W-", {"NOGATE", "qAR", "K2XY"}), Reason::kSenderNoGate},
      {"position of a sender since heard on RF", [&](HeardTable& t) {
         heardDirect(t);
         Send(t, FromInternet(), kNow - 100);
         t.NoteRf("W1AW", 1, kNow - 20);
       },
       Position(), Reason::kSenderOnRf},
      {"position at the rate limit", [&](HeardTable& t) {
         heardDirect(t);
         for (int i = 0; i < 6; ++i) Send(t, FromInternet("m" + std::to_string(i)), kNow - 30 + i);
       },
       Position(), Reason::kTxRate},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HeardTable table;
    c.history(table);
    TxDecision decision = DecideFor(table, c.packet, kNow);
    EXPECT_EQ(ReasonWord(decision.reason), ReasonWord(c.reason));
    EXPECT_EQ(decision.send,
              c.reason == Reason::kAddresseeLocal || c.reason == Reason::kSenderPosition);
  }
}

TEST(HeardTable, MaxHopsIsASetting) {
  TxGateSettings directOnly;
  directOnly.maxHops = 0;
  HeardTable table(directOnly);
  table.NoteHeardFrame(KissFrame("N1ABC-7>APRS,KB2DIG*,WIDE1*:>x"), kNow - 10);
  EXPECT_EQ(DecideFor(table, FromInternet(), kNow).reason, Reason::kAddresseeTooFar);
  table.NoteHeardFrame(KissFrame("N1ABC-7>APRS,WIDE1-1:>x"), kNow - 5);
  EXPECT_EQ(DecideFor(table, FromInternet(), kNow).reason, Reason::kAddresseeLocal);
}

TEST(HeardTable, FullTableDropsTheStationHeardLongestAgo) {
  HeardTable table;
  table.NoteRf("N1ABC-7", 0, kNow - 100);
  for (size_t i = 0; i < HeardTable::kCapacity - 1; ++i) {
    table.NoteRf("S" + std::to_string(i), 0, kNow - 50);
  }
  ASSERT_EQ(table.size(), HeardTable::kCapacity);
  EXPECT_TRUE(DecideFor(table, FromInternet(), kNow).send);
  // One more station: the oldest, N1ABC-7, makes room, and the table stays at its size.
  table.NoteRf("NEW", 0, kNow - 1);
  EXPECT_EQ(table.size(), HeardTable::kCapacity);
  EXPECT_EQ(DecideFor(table, FromInternet(), kNow).reason, Reason::kAddresseeNotHeard);
}

TEST(HeardTable, SentMessagesStayBounded) {
  TxGateSettings generous;
  generous.perMinute = 1000;
  generous.perFiveMinutes = 1000;
  generous.duplicateHold = 100000;
  HeardTable table(generous);
  table.NoteRf("N1ABC-7", 0, kNow);
  const Tnc2Packet first = FromInternet("first");
  Send(table, first, kNow);
  EXPECT_EQ(DecideFor(table, first, kNow + 1).reason, Reason::kDuplicateMessage);
  for (size_t i = 0; i < HeardTable::kSentCapacity; ++i) {
    Send(table, FromInternet("m" + std::to_string(i)), kNow + 1);
  }
  // The first message has been pushed out of the bounded memory.
  EXPECT_EQ(DecideFor(table, first, kNow + 2).reason, Reason::kAddresseeLocal);
}

}  // namespace
}  // namespace skyrelay::igate
