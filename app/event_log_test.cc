// The event log on a fake file: records go out whole and in order at the end of a pass, a
// file that does not take them costs whole records (counted, then written as lost), a failing
// file is said once per episode, and a rotated path gets a new file.
#include "app/event_log.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/event_json.h"
#include "tests/support/fake_platform.h"

namespace skyrelay::app {
namespace {

using testing::FakeAppendFile;

// A log over a fake file, fed with console-lost events (short records of a known form).
struct LogRig {
  explicit LogRig(size_t bound = EventLog::kDefaultBound) {
    auto owned = std::make_unique<FakeAppendFile>();
    file = owned.get();
    log = std::make_unique<EventLog>(std::move(owned), "1.0.0", bound);
  }
  // One record, "stop" at time `at`.
  void Event(int64_t at) { log->ConsoleLinesLost(ConsoleLinesLostEvent{at, 1}); }
  static std::string Record(int64_t at) { return ConsoleLostRecord(ConsoleLinesLostEvent{at, 1}); }
  // The end of a pass, and a tick, where the log writes.
  void Pass(int64_t now = 0) { log->EndOfPass(now, 0); }
  void Tick(int64_t now = 0) { log->Tick(now); }
  std::vector<Bytes> Notes() { return log->TakeNotes(); }

  FakeAppendFile* file;
  std::unique_ptr<EventLog> log;
};

// Records wait for the tick, or for a batch to gather on a busy channel, and go out in one
// write; the stop's record goes out at once, with what waits before it.
TEST(EventLog, WritesWholeRecordsInOrderInBatches) {
  LogRig rig;
  rig.Event(1);
  rig.Event(2);
  rig.Pass();
  EXPECT_EQ(rig.file->files.back(), "") << "a pass alone leaves a few records waiting";
  rig.Tick();
  EXPECT_EQ(rig.file->files.back(), LogRig::Record(1) + LogRig::Record(2));
  EXPECT_EQ(rig.file->writes, 1) << "one write for the tick";

  std::string batch;
  for (int i = 0; batch.size() < EventLog::kWriteBatch; ++i) {
    rig.Event(100 + i);
    batch += LogRig::Record(100 + i);
  }
  rig.Pass();
  EXPECT_EQ(rig.file->files.back(), LogRig::Record(1) + LogRig::Record(2) + batch);
  EXPECT_EQ(rig.file->writes, 2);

  rig.Event(3);
  rig.log->Stopped(StopEvent{4, StopEvent::Reason::kF10, {}, {}});
  EXPECT_TRUE(rig.file->files.back().ends_with(
      LogRig::Record(3) + StopRecord(StopEvent{4, StopEvent::Reason::kF10, {}, {}}, 0)));
  EXPECT_TRUE(rig.Notes().empty());
}

// A reader that stops (a FIFO, a slow disk): what it does not take waits and is finished
// first, so no record is torn; past the bound whole records are dropped, and once the file
// takes everything again an events_lost record stands where they are missing.
TEST(EventLog, AStalledFileLosesWholeRecordsAndSaysHowManyOnceItRecovers) {
  const size_t one = LogRig::Record(1).size();
  LogRig rig(3 * one);
  rig.file->room = one + 5;  // takes one record and a piece of the next
  for (int i = 1; i <= 6; ++i) rig.Event(i);  // three fit the bound, three are dropped
  rig.Tick();
  EXPECT_EQ(rig.log->lost(), 3u);
  rig.Event(7);  // still dropping: the loss is written first
  EXPECT_EQ(rig.log->lost(), 4u);
  EXPECT_TRUE(rig.Notes().empty()) << "a slow reader is not a failure";

  rig.file->room.reset();
  rig.Tick(99);
  EXPECT_EQ(rig.file->files.back(), LogRig::Record(1) + LogRig::Record(2) + LogRig::Record(3) +
                                        EventsLostRecord(99, 4));
  EXPECT_EQ(rig.Notes(), std::vector<Bytes>{EventLogRecoveredNote(4)});
  rig.Event(8);
  rig.Tick();
  EXPECT_TRUE(rig.file->files.back().ends_with(LogRig::Record(8)));
  EXPECT_EQ(rig.log->lost(), 0u);
}

// A heard frame's record is built in the queue itself: one that does not fit is taken back
// off whole, so what was queued before it goes out untouched and the loss stands after it.
TEST(EventLog, AHeardRecordPastTheBoundIsTakenBackWhole) {
  const Bytes frame("\xC0\x00" "frame bytes\x01\"\\" "\xC0", 17);
  HeardDecision d;
  d.verdict = Verdict::kNotRepeated;
  d.reason = Reason::kNotOurs;
  d.monitorText = "SRC>APRS,XYZ:text \"quoted\" \x7F";
  const ax25::HeardFrame view(frame);
  const FrameHeardEvent heard{5, config::kLinkB, 'B', view, d, 0, 0};
  const Bytes one = HeardRecord(heard);
  const Bytes first = LogRig::Record(1);
  LogRig rig(first.size() + 2 * one.size() - 1);
  rig.Event(1);
  rig.log->FrameHeard(heard);
  rig.log->FrameHeard(heard);  // the bound falls inside this one
  EXPECT_EQ(rig.log->lost(), 1u);
  EXPECT_EQ(rig.log->queued(), first.size() + one.size());
  rig.log->HoldEnded(heard);  // dropped too: the loss goes in first
  EXPECT_EQ(rig.log->lost(), 2u);
  rig.Tick(7);
  EXPECT_EQ(rig.file->files.back(), first + one + EventsLostRecord(7, 2));
  rig.log->HoldEnded(heard);
  rig.Tick();
  EXPECT_EQ(rig.file->files.back(),
            first + one + EventsLostRecord(7, 2) + HoldEndedRecord(heard));
}

// A full disk, a read-only file system: said once however long it lasts, tried again once a
// tick rather than every pass, and the recovery said with the count.
TEST(EventLog, AFailingFileIsSaidOncePerEpisodeAndRetriedEachTick) {
  const size_t one = LogRig::Record(1).size();
  LogRig rig(2 * one);
  rig.file->writeError = platform::Failure{"No space left on device", "events.jsonl"};
  rig.Event(1);
  rig.Tick();
  EXPECT_EQ(rig.Notes(), std::vector<Bytes>{
                             "EVENT LOG: events.jsonl: No space left on device; EVENTS ARE "
                             "DROPPED UNTIL IT WORKS AGAIN"});
  int writes = rig.file->writes;
  for (int i = 2; i <= 4; ++i) {
    rig.Event(i);
    rig.Pass();
  }
  EXPECT_EQ(rig.file->writes, writes) << "a failing file is not tried on every pass";
  rig.log->Tick(0);
  EXPECT_EQ(rig.file->writes, writes + 1);
  EXPECT_TRUE(rig.Notes().empty()) << "said once per episode";

  rig.file->writeError.reset();
  rig.log->Tick(50);
  EXPECT_EQ(rig.file->files.back(),
            LogRig::Record(1) + LogRig::Record(2) + EventsLostRecord(50, 2));
  EXPECT_EQ(rig.Notes(), std::vector<Bytes>{EventLogRecoveredNote(2)});

  // A second episode is said again; one that lost nothing says so.
  rig.file->writeError = platform::Failure{"Read-only file system", "events.jsonl"};
  rig.Event(5);
  rig.Tick();
  EXPECT_EQ(rig.Notes().size(), 1u);
  rig.file->writeError.reset();
  rig.log->Tick(60);
  EXPECT_EQ(rig.Notes(), std::vector<Bytes>{"EVENT LOG: WRITING AGAIN, 0 EVENTS LOST"});
  EXPECT_TRUE(rig.file->files.back().ends_with(LogRig::Record(5)));
}

// logrotate renames the file (or it is removed): the next tick finishes what the old file
// takes and opens the path again; SIGUSR1 does the same at once. A record begun in the old
// file is not finished in the new one.
TEST(EventLog, FollowsTheRotatedPathAndNeverStartsAFileWithATornRecord) {
  LogRig rig;
  rig.Event(1);
  rig.Tick();
  rig.file->moved = true;
  rig.Event(2);
  rig.log->Tick(0);
  ASSERT_EQ(rig.file->files.size(), 2u);
  EXPECT_EQ(rig.file->files[0], LogRig::Record(1) + LogRig::Record(2));
  EXPECT_EQ(rig.file->files[1], "");
  rig.Event(3);
  rig.Tick();
  EXPECT_EQ(rig.file->files[1], LogRig::Record(3));

  rig.file->room = 4;  // the old file takes the start of the next record only
  rig.Event(4);
  rig.Event(5);
  rig.Tick();
  rig.file->room.reset();
  rig.log->Reopen();
  rig.Tick(70);
  ASSERT_EQ(rig.file->files.size(), 3u);
  EXPECT_EQ(rig.file->files[1], LogRig::Record(3) + LogRig::Record(4).substr(0, 4));
  EXPECT_EQ(rig.file->files[2], LogRig::Record(5) + EventsLostRecord(70, 1));

  // The torn record was the only one waiting: the loss is still written, and the log goes on.
  rig.file->room = 4;
  rig.Event(6);
  rig.Tick();
  rig.file->room.reset();
  rig.log->Reopen();
  rig.Event(7);  // dropped: the loss comes first
  rig.Tick(80);
  rig.Event(8);
  rig.Tick();
  ASSERT_EQ(rig.file->files.size(), 4u);
  EXPECT_EQ(rig.file->files[3], EventsLostRecord(80, 2) + LogRig::Record(8));
}

// The directory vanished: the path cannot be opened again. Said once, tried every tick,
// records kept up to the bound, and written to the new file once the path works again.
TEST(EventLog, APathThatCannotBeOpenedAgainIsTriedEveryTick) {
  LogRig rig;
  rig.file->moved = true;
  rig.file->openError =
      platform::Failure{"Cannot open the event log", "events.jsonl: No such file or directory"};
  rig.Event(1);
  rig.log->Tick(0);
  rig.log->Tick(0);
  EXPECT_EQ(rig.Notes().size(), 1u);
  EXPECT_EQ(rig.file->reopens, 2);
  EXPECT_EQ(rig.file->files.front(), LogRig::Record(1)) << "the renamed file takes what waited";
  rig.Event(2);
  rig.Event(3);
  rig.Tick();
  rig.log->Tick(0);
  EXPECT_EQ(rig.file->files.size(), 1u);
  rig.file->openError.reset();
  rig.log->Tick(0);
  ASSERT_EQ(rig.file->files.size(), 2u);
  EXPECT_EQ(rig.file->files.back(), LogRig::Record(2) + LogRig::Record(3));
  EXPECT_EQ(rig.Notes(), std::vector<Bytes>{EventLogRecoveredNote(0)});
}

// Every record lost is handed on as it is lost (for the metrics), and the stop says the run's
// loss: in the stop record when the file works again by then (after the record of the
// loss, the stop record itself never dropped), and always in a console line; a file that
// never works again loses what waits at the stop, the stop record too, and that is counted.
TEST(EventLog, TheRunsLostRecordsAreHandedOnAndSaidAtTheStop) {
  const StopEvent stop{90, StopEvent::Reason::kF10, {}, {}};
  const size_t one = LogRig::Record(1).size();
  {
    SCOPED_TRACE("the file works again by the stop");
    LogRig rig(2 * one);
    rig.file->writeError = platform::Failure{"No space left on device", "events.jsonl"};
    for (int i = 1; i <= 5; ++i) rig.Event(i);  // two wait, three are dropped
    EXPECT_EQ(rig.log->TakeLostRecords(), 3u);
    EXPECT_EQ(rig.log->TakeLostRecords(), 0u) << "taking them clears them";
    rig.Tick();
    EXPECT_EQ(rig.Notes().size(), 1u) << "the failure";
    rig.file->writeError.reset();
    rig.log->Stopped(stop);
    EXPECT_EQ(rig.file->files.back(), LogRig::Record(1) + LogRig::Record(2) +
                                          EventsLostRecord(90, 3) + StopRecord(stop, 3));
    EXPECT_EQ(rig.log->TakeLostRecords(), 0u);
    EXPECT_EQ(rig.Notes(), (std::vector<Bytes>{EventLogRecoveredNote(3),
                                               "EVENT LOG: 3 EVENT RECORDS LOST"}));
  }
  {
    SCOPED_TRACE("the file never works again");
    LogRig rig(2 * one);
    rig.file->writeError = platform::Failure{"No space left on device", "events.jsonl"};
    for (int i = 1; i <= 3; ++i) rig.Event(i);
    rig.Tick();
    EXPECT_EQ(rig.log->TakeLostRecords(), 1u);
    rig.log->Stopped(stop);
    EXPECT_EQ(rig.file->files.back(), "");
    EXPECT_EQ(rig.log->TakeLostRecords(), 3u) << "the two waiting and the stop record";
    EXPECT_EQ(rig.log->runLost(), 4u);
    EXPECT_EQ(rig.log->queued(), 0u);
    const std::vector<Bytes> notes = rig.Notes();
    ASSERT_FALSE(notes.empty());
    EXPECT_EQ(notes.back(), "EVENT LOG: 4 EVENT RECORDS LOST");
  }
  {
    SCOPED_TRACE("a reader that takes part of a record and then nothing");
    LogRig rig;
    rig.file->room = one + 5;
    rig.Event(1);
    rig.Event(2);
    rig.log->Stopped(stop);
    EXPECT_EQ(rig.file->files.back(), LogRig::Record(1) + LogRig::Record(2).substr(0, 5));
    EXPECT_EQ(rig.log->TakeLostRecords(), 2u) << "the torn record and the stop record";
    EXPECT_EQ(rig.Notes(), std::vector<Bytes>{"EVENT LOG: 2 EVENT RECORDS LOST"});
  }
  {
    SCOPED_TRACE("nothing lost");
    LogRig rig;
    rig.Event(1);
    rig.log->Stopped(stop);
    EXPECT_EQ(rig.file->files.back(), LogRig::Record(1) + StopRecord(stop, 0));
    EXPECT_EQ(rig.log->TakeLostRecords(), 0u);
    EXPECT_TRUE(rig.Notes().empty());
  }
  EXPECT_EQ(EventLogLostNote(1), "EVENT LOG: 1 EVENT RECORD LOST");
}

}  // namespace
}  // namespace skyrelay::app
