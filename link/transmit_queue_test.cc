#include "link/transmit_queue.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "link/link_port.h"
#include "tests/support/fake_platform.h"

namespace skyrelay::link {
namespace {

constexpr size_t kAll = std::numeric_limits<size_t>::max();

// One step on a queue over a recording fake line: send a unit, flush, give the far side
// room for `room` more bytes (kAll: it reads everything from now on), take the link down or
// up (a TCP connection), or drop what waits because the link went.
struct Step {
  enum Op { kSend, kFlush, kRoom, kDown, kUp, kLost } op;
  std::string unit;
  size_t room = 0;
};
Step Send(std::string unit) { return {Step::kSend, std::move(unit)}; }
Step Flush() { return {Step::kFlush, {}}; }
Step Room(size_t room) { return {Step::kRoom, {}, room}; }
Step Down() { return {Step::kDown, {}}; }
Step Up() { return {Step::kUp, {}}; }
Step Lost() { return {Step::kLost, {}}; }

TEST(TransmitQueue, WholeUnitsTheBoundDropsAndPartialWrites) {
  struct Case {
    const char* name;
    size_t bound;
    size_t room;  // what the line takes at the start
    std::vector<Step> steps;
    std::vector<std::string> writes;  // what each write put on the line
    size_t queued;                    // left in the queue
    bool waitingForRoom;
    uint64_t dropped;                 // in the episode still open
    std::vector<uint64_t> ended;      // episodes reported, looked for after every step
  };
  const Case cases[] = {
      {"a link that keeps up takes each unit in one write", 16, kAll,
       {Send("abc"), Send("de")}, {"abc", "de"}, 0, false, 0, {}},
      {"the part a full link does not take waits, and goes when there is room", 16, 2,
       {Send("abcd"), Flush(), Room(kAll), Flush()}, {"ab", "cd"}, 0, false, 0, {}},
      {"what waits goes before the next unit, in order", 16, 0,
       {Send("ab"), Send("cd"), Room(kAll), Send("ef")}, {"abcd", "ef"}, 0, false, 0, {}},
      {"a unit that does not fit is dropped whole; a smaller one still fits", 6, 0,
       {Send("abcd"), Send("efg"), Send("hi"), Room(kAll), Flush()}, {"abcdhi"}, 0, false, 0,
       {1}},
      {"exactly the bound fits, one byte more does not", 4, 0,
       {Send("abcd"), Send("e")}, {}, 4, true, 1, {}},
      {"a unit longer than the bound is dropped even on an empty queue", 4, kAll,
       {Send("abcde"), Send("ab")}, {"ab"}, 0, false, 0, {1}},
      {"the episode ends once the link took data and the queue is down to half", 8, 0,
       {Send("abcdefgh"), Send("x"), Send("y"), Room(3), Flush(), Room(1), Flush(), Send("z")},
       {"abc", "d"}, 5, true, 0, {2}},
      {"a link that takes nothing keeps the episode open", 8, 0,
       {Send("abcdefgh"), Send("x"), Flush(), Send("y"), Flush()}, {}, 8, true, 2, {}},
      {"a drop after the link took data again starts the count afresh", 4, 0,
       {Send("abcd"), Send("x"), Room(2), Send("yyy"), Flush()}, {"ab"}, 2, true, 2, {}},
      {"a link that is down takes no unit: each is dropped whole and counted", 16, kAll,
       {Down(), Send("ab"), Send("cd"), Flush(), Up(), Send("ef")}, {"ef"}, 0, false, 0, {2}},
      {"what waits when the link goes is dropped: a partly written unit and a whole one", 16, 1,
       {Send("abc"), Send("de"), Down(), Lost(), Up(), Room(kAll), Send("f")}, {"a", "f"}, 0,
       false, 0, {2}},
      {"a unit written whole before the loss is not counted", 16, 3,
       {Send("abc"), Send("de"), Down(), Lost()}, {"abc"}, 0, false, 1, {}},
      {"the loss of an empty queue drops nothing", 16, kAll,
       {Send("abc"), Down(), Lost()}, {"abc"}, 0, false, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::FakeSerialPorts serial;
    platform::OpenResult opened = serial.Open(1, 9600);
    testing::FakeLine& line = serial.line(1);
    if (c.room != kAll) line.room = c.room;
    TransmitQueue queue(c.bound);
    std::vector<uint64_t> ended;
    for (const Step& step : c.steps) {
      switch (step.op) {
        case Step::kSend:
          ASSERT_FALSE(queue.Send(*opened.link, step.unit));
          break;
        case Step::kFlush:
          ASSERT_FALSE(queue.Flush(*opened.link));
          break;
        case Step::kRoom:
          if (step.room == kAll) {
            line.room.reset();
          } else {
            line.room = *line.room + step.room;
          }
          break;
        case Step::kDown:
          line.up = false;
          break;
        case Step::kUp:
          line.up = true;
          break;
        case Step::kLost:
          queue.DropQueued(*opened.link);
          break;
      }
      if (auto count = queue.TakeEndedEpisode()) ended.push_back(*count);
    }
    EXPECT_EQ(line.writes, c.writes);
    EXPECT_EQ(queue.size(), c.queued);
    EXPECT_EQ(line.waitingForRoom, c.waitingForRoom);
    EXPECT_EQ(queue.dropped(), c.dropped);
    EXPECT_EQ(ended, c.ended);
  }
}

TEST(TransmitQueue, AWriteErrorIsReturnedAndNothingIsDropped) {
  testing::FakeSerialPorts serial;
  platform::OpenResult opened = serial.Open(1, 9600);
  testing::FakeLine& line = serial.line(1);
  line.room = 0;
  TransmitQueue queue(16);
  ASSERT_FALSE(queue.Send(*opened.link, "abc"));
  line.writeError = platform::Failure{"Device I/O error", "COM1: Input/output error"};
  std::optional<platform::Failure> failure = queue.Send(*opened.link, "de");
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->message, "Device I/O error");
  EXPECT_EQ(queue.dropped(), 0u);
  EXPECT_FALSE(line.waitingForRoom);  // a failed link is not waited for
  EXPECT_EQ(queue.Flush(*opened.link)->message, "Device I/O error");
}

TEST(TransmitQueue, TheOpenEpisodeIsTakenAtTheStop) {
  testing::FakeSerialPorts serial;
  platform::OpenResult opened = serial.Open(1, 9600);
  serial.line(1).room = 0;
  TransmitQueue queue(4);
  ASSERT_FALSE(queue.Send(*opened.link, "abcd"));
  ASSERT_FALSE(queue.Send(*opened.link, "e"));
  ASSERT_FALSE(queue.Send(*opened.link, "f"));
  EXPECT_FALSE(queue.TakeEndedEpisode());
  EXPECT_EQ(queue.TakeOpenEpisode(), 2u);
  EXPECT_EQ(queue.TakeOpenEpisode(), 0u);
}

TEST(DroppedFramesLine, NamesThePortAndTheCount) {
  EXPECT_EQ(DroppedFramesLine('A', 1), "PORT A: 1 FRAME DROPPED, LINK NOT TAKING DATA");
  EXPECT_EQ(DroppedFramesLine('B', 12), "PORT B: 12 FRAMES DROPPED, LINK NOT TAKING DATA");
}

// The echo of a TNC-mode link is held and written as one unit: before anything else that
// goes to the port, or when the drain flushes it.
TEST(LinkPortEcho, HeldEchoLeadsTheNextWriteInOneUnit) {
  testing::FakeSerialPorts serial;
  LinkPort port('A');
  LinkPort other('B');
  OpenedLink opened = OpenLinkPort(port, std::span(&other, 1), {"1", "BAUDA", "9600", "TNC", "TNC"}, serial);
  ASSERT_FALSE(opened.failure);
  testing::FakeLine& line = serial.line(1);
  for (char c : std::string("HI\r")) ASSERT_FALSE(port.Echo(static_cast<unsigned char>(c)));
  EXPECT_TRUE(line.writes.empty());
  ASSERT_FALSE(port.WriteLine("\n"));
  for (char c : std::string("MORE")) ASSERT_FALSE(port.Echo(static_cast<unsigned char>(c)));
  ASSERT_FALSE(port.FlushEcho());
  ASSERT_FALSE(port.FlushEcho());  // nothing held: no write
  EXPECT_EQ(line.writes, (std::vector<std::string>{"HI\r\n\r", "MORE"}));
  // A never-ending line is written in batches of the drain bound, not held without end.
  for (size_t i = 0; i < kMaxDrainBytes; ++i) ASSERT_FALSE(port.Echo('Z'));
  ASSERT_EQ(line.writes.size(), 3u);
  EXPECT_EQ(line.writes[2], std::string(kMaxDrainBytes, 'Z'));
}

}  // namespace
}  // namespace skyrelay::link
