// The event log of the real build/skyrelay: a KISS TNC on a pty hands it frames, and the file
// given with --events is read back by Python's json module (a reader that is not ours). Then
// rotation by rename, by truncation and with SIGUSR1, a file that fails every write
// (/dev/full), a path that cannot be opened, a link at the path, and the mode of a new log.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <csignal>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/harness.h"

namespace skyrelay::e2e {
namespace {

const std::string kF10("\0D", 2);
const std::string kSetup("\xC0\x01\x32\xC0\r\xC0\x02\x3F\xC0\r\xC0\x03\x0A\xC0\r", 15);
constexpr const char* kIni =
    "MYCALL OWN-1\r\nUIFLOOD WIDE\r\nUITRACE TRACE\r\nCOMPORTA 1\r\nPORTA 2\r\nHOLD 30\r\n";

std::string Frame(const std::vector<std::string>& digis, const std::string& info) {
  std::string frame = std::string("\xC0\x00", 2) + Field("APRS", 0) + Field("SRC", 0);
  for (const std::string& d : digis) frame += d;
  return frame + "\x03\xF0" + info + "\xC0";
}

// Every line of `file` through Python's json: one summary line per record, or the error.
// For heard records the summary carries the information field of "text" taken back to bytes
// (each character one byte) and checked against the raw frame's own bytes.
std::vector<std::string> JsonSummary(const std::string& dir, const std::string& file) {
  const char* script = R"PY(
import json, sys
for line in open(sys.argv[1], 'rb').read().split(b'\n')[:-1]:
    r = json.loads(line.decode('ascii'))
    out = [str(r['v']), r['kind']]
    if r['kind'] == 'heard':
        out += [r['verdict'], r['reason']]
        text = r['text'].encode('latin-1')
        raw = bytes.fromhex(r['raw'])
        info = raw[raw.index(b'\x03\xf0') + 2:-1]
        if info.endswith(b'\r'): info = info[:-1]
        out.append('exact' if text.endswith(b':' + info) else 'CHANGED')
        if 'first_sent' in r: out.append('first_sent')
        out.append(str(len(r.get('copies', []))))
    if r['kind'] == 'stop': out.append(r['reason'])
    print(' '.join(out))
)PY";
  Process python(dir, {"-c", script, file}, Console::kPipes, "/usr/bin/python3");
  ExitStatus status = python.WaitOrKill(20);
  std::vector<std::string> lines = python.OutLines();
  if (!(status.exited && status.code == 0)) lines.push_back("python: " + python.err());
  return lines;
}

struct StationRig {
  explicit StationRig(std::vector<std::string> args, const std::string& ini = kIni) {
    EXPECT_TRUE(com1.ok());
    EXPECT_TRUE(dir.Symlink("COM1", com1.slaveName()));
    EXPECT_TRUE(dir.WriteIni(ini));
    station = std::make_unique<Process>(dir.path(), std::move(args));
    EXPECT_TRUE(com1.ReadUntil("\r\xC0\r", 10, kSetup.size())) << station->err();
    com1.ClearReceived();
  }
  // Sends a frame and waits for its " IN:" line on the console.
  void Hear(const std::string& frame, const std::string& shown) {
    size_t from = station->out().size();
    ASSERT_TRUE(com1.Write(frame));
    ASSERT_TRUE(station->ReadStdoutUntil(" IN:" + shown, 10, from)) << station->err();
  }
  ExitStatus Stop() {
    EXPECT_TRUE(station->WriteStdin(kF10));
    return station->WaitOrKill(10);
  }
  std::string path(const std::string& name) const { return dir.path() + "/" + name; }

  ScratchDir dir;
  Pty com1;
  std::unique_ptr<Process> station;
};

TEST(EventsE2e, EveryDecisionIsOneRecordThatAJsonReaderTakesBackExactly) {
  StationRig rig({"--events", "events.jsonl"});
  rig.Hear(Frame({Field("WIDE2", 2, 0x01)}, ">hello\r"), "SRC>APRS,WIDE2-2/0:>hello");
  rig.Hear(Frame({Field("RPT", 0, 0x80), Field("WIDE2", 1, 0x01)}, ">hello\r"),
           "SRC>APRS,RPT*,WIDE2-1/0:>hello");
  // Radio bytes a terminal or a JSON reader could trip on: NUL, ESC, BEL, a bidi override in
  // UTF-8, invalid UTF-8, a quote and a backslash.
  const std::string nasty("\x00\x1b[2J\x07\xe2\x80\xae\xff\xfe\"\\", 14);
  size_t from = rig.station->out().size();
  ASSERT_TRUE(rig.com1.Write(Frame({Field("RPT", 0, 0x81)}, ":" + nasty)));
  ASSERT_TRUE(rig.station->ReadStdoutUntil(" IN:SRC>APRS,RPT*/0:", 10, from));
  ExitStatus status = rig.Stop();
  EXPECT_TRUE(status.exited && status.code == 0) << Describe(status) << rig.station->err();

  EXPECT_EQ(JsonSummary(rig.dir.path(), "events.jsonl"),
            (std::vector<std::string>{
                "1 start",
                "1 own",
                "1 heard sent flood exact 1",
                "1 heard held_back flood exact first_sent 0",
                "1 heard not_repeated path_used exact 0",
                "1 stop f10",
            }));
}

TEST(EventsE2e, RotationByRenameTruncationAndSigusr1) {
  StationRig rig({"--events", "events.jsonl"});
  const std::string log = rig.path("events.jsonl");
  rig.Hear(Frame({Field("WIDE2", 2, 0x01)}, ">one\r"), "SRC>APRS,WIDE2-2/0:>one");
  ASSERT_TRUE(FileShows(log, ">one", 5));

  // logrotate's rename: within a tick the path has a new file, the old one keeps its records.
  std::filesystem::rename(log, log + ".1");
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  rig.Hear(Frame({Field("WIDE2", 2, 0x01)}, ">two\r"), "SRC>APRS,WIDE2-2/0:>two");
  ASSERT_TRUE(FileShows(log, ">two", 5));
  EXPECT_EQ(ReadFile(log + ".1").find(">two"), std::string::npos);
  EXPECT_NE(ReadFile(log + ".1").find(">one"), std::string::npos);

  // copytruncate: the next record starts the emptied file.
  std::filesystem::resize_file(log, 0);
  rig.Hear(Frame({Field("WIDE2", 2, 0x01)}, ">three\r"), "SRC>APRS,WIDE2-2/0:>three");
  ASSERT_TRUE(FileShows(log, ">three", 5));
  EXPECT_EQ(ReadFile(log).rfind("{\"v\":1,", 0), 0u) << "no hole of NULs before it";

  // SIGUSR1 after a rename opens the path again and does not stop the station.
  std::filesystem::rename(log, log + ".2");
  ASSERT_TRUE(rig.station->Signal(SIGUSR1));
  rig.Hear(Frame({Field("WIDE2", 2, 0x01)}, ">four\r"), "SRC>APRS,WIDE2-2/0:>four");
  ASSERT_TRUE(FileShows(log, ">four", 5));
  ExitStatus status = rig.Stop();
  EXPECT_TRUE(status.exited && status.code == 0) << Describe(status);
  for (const char* name : {"events.jsonl", "events.jsonl.1", "events.jsonl.2"}) {
    for (const std::string& line : JsonSummary(rig.dir.path(), name)) {
      EXPECT_EQ(line.rfind("1 ", 0), 0u) << name << ": " << line;
    }
  }
}

// The shipped logrotate snippet, run by the real logrotate on a running station (its path and
// its signal pointed at this scratch run): the old records stay in the rotated file, the new
// ones start the new file.
TEST(EventsE2e, TheShippedLogrotateSnippetRotatesARunningStation) {
  StationRig rig({"--events", "events.jsonl"});
  const std::string log = rig.path("events.jsonl");
  rig.Hear(Frame({Field("WIDE2", 2, 0x01)}, ">before\r"), "SRC>APRS,WIDE2-2/0:>before");
  ASSERT_TRUE(FileShows(log, ">before", 5));

  std::string conf = ReadFile(std::string(SKYRELAY_SOURCE_DIR) + "/dist/skyrelay.logrotate");
  auto replace = [&conf](const std::string& from, const std::string& to) {
    size_t at = conf.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    size_t end = conf.find('\n', at);
    conf.replace(at, end - at, to);
  };
  replace("/var/log/skyrelay/*.jsonl", rig.dir.path() + "/*.jsonl {");
  replace("systemctl kill", "kill -USR1 " + std::to_string(rig.station->pid()));
  ASSERT_TRUE(rig.dir.WriteFile("logrotate.conf", conf));
  Process rotate(rig.dir.path(), {"-f", "-s", rig.path("logrotate.state"), rig.path("logrotate.conf")},
                 Console::kPipes, "/usr/sbin/logrotate");
  ExitStatus status = rotate.WaitOrKill(20);
  ASSERT_TRUE(status.exited && status.code == 0) << Describe(status) << rotate.err();

  rig.Hear(Frame({Field("WIDE2", 2, 0x01)}, ">after\r"), "SRC>APRS,WIDE2-2/0:>after");
  ASSERT_TRUE(FileShows(log, ">after", 5));
  EXPECT_EQ(ReadFile(log).find(">before"), std::string::npos);
  EXPECT_NE(ReadFile(log + ".1").find(">before"), std::string::npos);
  EXPECT_EQ(ReadFile(log + ".1").find(">after"), std::string::npos);
  status = rig.Stop();
  EXPECT_TRUE(status.exited && status.code == 0) << Describe(status);
}

// A file that fails every write: the station repeats as before, says so once, and at the stop
// says how many records the run lost.
TEST(EventsE2e, AFileThatFailsEveryWriteIsSaidOnceAndCostsNoFrame) {
  StationRig rig({"--events", "/dev/full"});
  for (const char* info : {">one", ">two", ">three"}) {
    rig.com1.ClearReceived();
    rig.Hear(Frame({Field("WIDE2", 2, 0x01)}, std::string(info) + "\r"),
             std::string("SRC>APRS,WIDE2-2/0:") + info);
    ASSERT_TRUE(rig.com1.ReadUntil(info, 5)) << "the frame is still repeated";
  }
  rig.station->ReadFor(1.5);  // past a tick, where the file is tried again
  ExitStatus status = rig.Stop();
  EXPECT_TRUE(status.exited && status.code == 0) << Describe(status);
  std::vector<std::string> notes;
  for (const std::string& line : rig.station->OutLines()) {
    if (line.find("EVENT LOG:") != std::string::npos) notes.push_back(line);
  }
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_TRUE(notes[0].ends_with("EVENT LOG: /dev/full: No space left on device; EVENTS ARE "
                                 "DROPPED UNTIL IT WORKS AGAIN"))
      << notes[0];
  // The start, the startup frame, three heard frames and the stop: none written.
  EXPECT_EQ(notes[1], "EVENT LOG: 6 EVENT RECORDS LOST");
}

// The jq recipe `name` of skyrelay-events(5), from the man page's source: the lines of the
// literal display after its ".\" recipe: name" comment, with the groff escapes they use
// undone, as man shows them. Any other escape fails the test: it would show differently.
std::string ManPageRecipe(const std::string& name) {
  std::istringstream page(ReadFile(SourceDir() + "/man/skyrelay-events.5"));
  std::string line, source;
  bool found = false, inside = false;
  while (std::getline(page, line)) {
    if (!found) {
      found = line == ".\\\" recipe: " + name;
    } else if (!inside) {
      inside = line == ".nf";
    } else if (line == ".fi") {
      break;
    } else {
      source += line + "\n";
    }
  }
  EXPECT_FALSE(source.empty()) << "no recipe " << name;
  std::string recipe;
  const std::pair<const char*, char> kEscapes[] = {{"\\-", '-'}, {"\\e", '\\'}, {"\\(aq", '\''},
                                                   {"\\(dq", '"'}};
  for (size_t i = 0; i < source.size();) {
    if (source[i] != '\\') {
      recipe += source[i++];
      continue;
    }
    bool known = false;
    for (const auto& [escape, c] : kEscapes) {
      if (source.compare(i, std::strlen(escape), escape) == 0) {
        recipe += c;
        i += std::strlen(escape);
        known = true;
        break;
      }
    }
    if (!known) {
      ADD_FAILURE() << "recipe " << name << ": an escape the test does not know at " << i;
      return "";
    }
  }
  return recipe;
}

// The event log's guide page shows the man page's jq queries, each after its
// "<!-- jq: NAME -->" line: the text in its sh block must be the man page's recipe, which
// the test below runs, so the guide's copy cannot drift from what is run.
TEST(EventsE2e, TheGuidesJqQueriesAreTheManPagesRecipes) {
  const std::vector<std::string> page = SplitLines(ReadFile(SourceDir() + "/docs/event-log.md"));
  std::vector<std::string> names;
  const std::string marker = "<!-- jq: ";
  for (size_t i = 0; i < page.size(); ++i) {
    if (page[i].rfind(marker, 0) != 0) continue;
    const std::string name = page[i].substr(marker.size(), page[i].size() - marker.size() - 4);
    names.push_back(name);
    ASSERT_LT(i + 1, page.size());
    ASSERT_EQ(page[i + 1], "```sh") << name;
    std::string shown;
    for (size_t j = i + 2; j < page.size() && page[j] != "```"; ++j) shown += page[j] + "\n";
    EXPECT_EQ(shown, ManPageRecipe(name)) << name;
  }
  EXPECT_EQ(names, (std::vector<std::string>{"verdicts", "rate-limited-last-hour", "why-not-repeated",
                                             "heard-through"}));
}

// The recipe's output lines, run by the shell in `dir`, blanks in front trimmed (uniq -c).
std::vector<std::string> RunRecipe(const std::string& dir, const std::string& name) {
  Process sh(dir, {"-c", ManPageRecipe(name)}, Console::kPipes, "/bin/sh");
  ExitStatus status = sh.WaitOrKill(20);
  EXPECT_TRUE(status.exited && status.code == 0) << name << ": " << Describe(status) << sh.err();
  std::vector<std::string> lines;
  for (std::string line : sh.OutLines()) {
    if (line.empty()) continue;
    lines.push_back(line.substr(line.find_first_not_of(' ')));
  }
  return lines;
}

// A time `ago` before now, as a record's "time".
std::string RecordTimeAgo(std::chrono::seconds ago) {
  const std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now() - ago);
  std::tm utc{};
  gmtime_r(&t, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S.000Z", &utc);
  return text;
}

// The man page's jq recipes, run as the page has them, answer from a log the real station
// wrote: a source held to its SRCRATE, a frame heard through a digipeater, viscous holds of
// which one ends in a send and one is ended by the stop (every delayed record has its end).
// Two copies of the rate-limited record dated 30 minutes and two hours back show that the
// last-hour filter reads the record's time.
TEST(EventsE2e, TheManPagesJqRecipesAnswerFromARealLog) {
  StationRig rig({"--events", "events.jsonl"},
                 std::string(kIni) + "SRCRATE 1 60\r\nVISCOUS 3\r\n");
  auto frame = [](const std::string& source, int ssid, const std::vector<std::string>& digis,
                  const std::string& info) {
    std::string f = std::string("\xC0\x00", 2) + Field("APRS", 0) + Field(source, ssid);
    for (const std::string& d : digis) f += d;
    return f + "\x03\xF0" + info + "\xC0";
  };
  rig.Hear(frame("N1ABC", 7, {Field("WIDE2", 2, 0x01)}, ">one\r"), "N1ABC-7>APRS,WIDE2-2/0:>one");
  ASSERT_TRUE(rig.com1.ReadUntil(">one", 10)) << "sent when its hold ends";
  rig.Hear(frame("N1ABC", 7, {Field("WIDE2", 2, 0x01)}, ">two\r"), "N1ABC-7>APRS,WIDE2-2/0:>two");
  rig.Hear(frame("K2XYZ", 0, {Field("RPT", 0, 0x80), Field("WIDE2", 1, 0x01)}, ">three\r"),
           "K2XYZ>APRS,RPT*,WIDE2-1/0:>three");
  ExitStatus status = rig.Stop();  // within the hold of ">three"
  ASSERT_TRUE(status.exited && status.code == 0) << Describe(status) << rig.station->err();

  const std::string log = ReadFile(rig.path("events.jsonl"));
  auto count = [&log](const std::string& needle) {
    size_t n = 0;
    for (size_t at = log.find(needle); at != std::string::npos; at = log.find(needle, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("\"verdict\":\"delayed\""), 2u) << log;
  EXPECT_EQ(count("\"kind\":\"hold_ended\""), 2u) << log;
  EXPECT_EQ(count("\"kind\":\"hold_ended\",\"port\":\"A\",\"subport\":0,\"text\":\"K2XYZ>APRS,"
                  "RPT*,WIDE2-1/0:>three\",\"source\":\"K2XYZ\",\"path\":[\"RPT*\",\"WIDE2-1\"]"),
            1u)
      << log;
  EXPECT_EQ(count("\"verdict\":\"not_repeated\",\"reason\":\"viscous_stop\""), 1u) << log;

  const size_t at = log.find("\"reason\":\"source_rate\"");
  ASSERT_NE(at, std::string::npos) << log;
  const size_t begin = log.rfind('\n', at) + 1;
  const std::string limited = log.substr(begin, log.find('\n', at) - begin);
  auto copy = [&limited](const std::string& time, const std::string& source) {
    std::string line = limited;
    const size_t t = line.find("\"time\":\"") + 8;
    line.replace(t, line.find('"', t) - t, time);
    for (size_t s = line.find("N1ABC-7"); s != std::string::npos; s = line.find("N1ABC-7", s)) {
      line.replace(s, 7, source);
    }
    return line + "\n";
  };
  {
    std::ofstream out(rig.path("events.jsonl"), std::ios::app);
    out << copy(RecordTimeAgo(std::chrono::hours(2)), "W9OLD")
        << copy(RecordTimeAgo(std::chrono::minutes(30)), "W9NEW");
  }

  EXPECT_EQ(RunRecipe(rig.dir.path(), "verdicts"),
            (std::vector<std::string>{"2 delayed viscous", "3 not_repeated source_rate"}));
  EXPECT_EQ(RunRecipe(rig.dir.path(), "rate-limited-last-hour"),
            (std::vector<std::string>{"1 N1ABC-7 source_rate", "1 W9NEW source_rate"}));
  const std::vector<std::string> why = RunRecipe(rig.dir.path(), "why-not-repeated");
  ASSERT_EQ(why.size(), 1u);
  EXPECT_TRUE(why[0].ends_with(" heard not_repeated source_rate N1ABC-7>APRS,WIDE2-2/0:>two"))
      << why[0];
  EXPECT_EQ(RunRecipe(rig.dir.path(), "heard-through"), (std::vector<std::string>{"1 RPT"}));
}

TEST(EventsE2e, APathThatCannotBeOpenedEndsTheStartWithItsFix) {
  struct Case {
    const char* path;
    std::string detail;
  };
  const Case cases[] = {
      {"no-such-dir/events.jsonl",
       "no-such-dir/events.jsonl: No such file or directory: create the directory first, or "
       "name a file in one that exists"},
      {".", ".: Is a directory: that is a directory; name a file in it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    ScratchDir dir;
    ASSERT_TRUE(dir.WriteIni(kIni));
    Process station(dir.path(), {"--events", c.path});
    ExitStatus status = station.WaitOrKill(10);
    EXPECT_TRUE(status.exited && status.code == 1) << Describe(status);
    EXPECT_EQ(station.ErrLines(), (std::vector<std::string>{"Cannot open the event log", c.detail}));
    EXPECT_EQ(station.out(), "") << "nothing starts before the file is open";
  }
}

// A link at the path is never followed: at the start it is refused with the fix, and one
// planted after a rotation is refused at the reopen (said once on the console, records kept
// in the queue) until it is gone. The file it names takes nothing.
TEST(EventsE2e, ALinkAtThePathIsRefusedAtTheStartAndAfterARotation) {
  {
    ScratchDir dir;
    ASSERT_TRUE(dir.WriteIni(kIni));
    ASSERT_TRUE(dir.WriteFile("victim", "precious"));
    ASSERT_TRUE(dir.Symlink("events.jsonl", dir.path() + "/victim"));
    ASSERT_TRUE(dir.Symlink("dangling.jsonl", dir.path() + "/made-through-the-link"));
    for (const std::string name : {"events.jsonl", "dangling.jsonl"}) {
      SCOPED_TRACE(name);
      Process station(dir.path(), {"--events", name});
      ExitStatus status = station.WaitOrKill(10);
      EXPECT_TRUE(status.exited && status.code == 1) << Describe(status);
      EXPECT_EQ(station.ErrLines(),
                (std::vector<std::string>{"Cannot open the event log",
                                          name + ": is a symbolic link, which is not followed: "
                                                 "name the file itself with --events"}));
      EXPECT_EQ(station.out(), "");
    }
    EXPECT_EQ(ReadFile(dir.path() + "/victim"), "precious");
    EXPECT_FALSE(std::filesystem::exists(dir.path() + "/made-through-the-link"));
  }

  StationRig rig({"--events", "events.jsonl"});
  const std::string log = rig.path("events.jsonl");
  ASSERT_TRUE(rig.dir.WriteFile("victim", "precious"));
  rig.Hear(Frame({Field("WIDE2", 2, 0x01)}, ">one\r"), "SRC>APRS,WIDE2-2/0:>one");
  ASSERT_TRUE(FileShows(log, ">one", 5));
  std::filesystem::rename(log, log + ".1");  // rotated, and a link planted in its place
  ASSERT_TRUE(rig.dir.Symlink("events.jsonl", rig.path("victim")));
  const std::string refused =
      "EVENT LOG: events.jsonl: is a symbolic link, which is not followed: name the file itself "
      "with --events: Cannot open the event log; EVENTS ARE DROPPED UNTIL IT WORKS AGAIN";
  // The path is looked at on the tick after the next event; its record still goes to the
  // rotated file, which takes what was queued before the reopen.
  rig.Hear(Frame({Field("WIDE2", 2, 0x01)}, ">two\r"), "SRC>APRS,WIDE2-2/0:>two");
  ASSERT_TRUE(rig.station->ReadStdoutUntil(refused, 5)) << rig.station->out();
  ASSERT_TRUE(rig.station->Signal(SIGUSR1));  // a reopen asked for is refused the same way
  rig.Hear(Frame({Field("WIDE2", 2, 0x01)}, ">three\r"), "SRC>APRS,WIDE2-2/0:>three");
  rig.station->ReadFor(1.5);  // past a tick: the record waits in the queue
  EXPECT_EQ(ReadFile(rig.path("victim")), "precious");

  std::filesystem::remove(log);
  ASSERT_TRUE(rig.station->ReadStdoutUntil("EVENT LOG: WRITING AGAIN, 0 EVENTS LOST", 5))
      << rig.station->out();
  rig.Hear(Frame({Field("WIDE2", 2, 0x01)}, ">four\r"), "SRC>APRS,WIDE2-2/0:>four");
  ExitStatus status = rig.Stop();
  EXPECT_TRUE(status.exited && status.code == 0) << Describe(status);
  EXPECT_EQ(ReadFile(rig.path("victim")), "precious");
  EXPECT_FALSE(std::filesystem::is_symlink(log));
  const std::string rotated = ReadFile(log + ".1");
  EXPECT_NE(rotated.find(">one"), std::string::npos) << rotated;
  EXPECT_NE(rotated.find(">two"), std::string::npos) << rotated;
  const std::string records = ReadFile(log);
  EXPECT_NE(records.find(">three"), std::string::npos) << records;
  EXPECT_NE(records.find(">four"), std::string::npos) << records;
  size_t refusals = 0;
  for (const std::string& line : rig.station->OutLines()) refusals += line.ends_with(refused);
  EXPECT_EQ(refusals, 1u) << "said once for the episode";
}

// The log holds what was heard on the air and nothing secret: a new one is 0644 under the
// service unit's UMask= (0077) too, for the report and whoever watches the station.
TEST(EventsE2e, ANewLogIsReadableByAllUnderTheServiceUmask) {
  ScratchDir dir;
  ASSERT_TRUE(dir.WriteIni("MYCALL OWN-1\r\n"));  // no link needed
  const std::optional<mode_t> serviceUmask = ServiceUmask();
  ASSERT_TRUE(serviceUmask) << "the unit's UMask=";
  mode_t old = umask(*serviceUmask);
  Process station(dir.path(), {"--events", "events.jsonl"});
  umask(old);
  ASSERT_TRUE(station.ReadStdoutUntil("initalized", 10)) << station.err();
  ASSERT_TRUE(FileShows(dir.path() + "/events.jsonl", "\"kind\":\"start\"", 5));
  struct stat st {};
  ASSERT_EQ(stat((dir.path() + "/events.jsonl").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
  ASSERT_TRUE(station.WriteStdin(kF10));
  ExitStatus status = station.WaitOrKill(10);
  EXPECT_TRUE(status.exited && status.code == 0) << Describe(status);
}

// The metrics file replaced every 15 s would take the event log with it: the two options on
// one file, however the paths are written, end the start before either file is made.
TEST(EventsE2e, TheEventLogAndTheMetricsFileMayNotBeOneFile) {
  ScratchDir dir;
  ASSERT_TRUE(dir.WriteIni(kIni));
  std::filesystem::create_directory(dir.path() + "/real");
  std::filesystem::create_directory(dir.path() + "/sub");
  ASSERT_TRUE(dir.Symlink("via", dir.path() + "/real"));
  ASSERT_TRUE(dir.WriteFile("kept.jsonl", "{}\n"));
  std::filesystem::create_hard_link(dir.path() + "/kept.jsonl", dir.path() + "/hard.jsonl");
  const struct {
    std::string events, metrics;
  } cases[] = {
      {"station.log", "station.log"},
      {"station.log", "./station.log"},
      {"sub/../station.log", "station.log"},
      {"via/station.log", "real/station.log"},
      {"kept.jsonl", "hard.jsonl"},
      {dir.path() + "/station.log", "station.log"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.events + " / " + c.metrics);
    Process station(dir.path(), {"--events", c.events, "--metrics", c.metrics});
    ExitStatus status = station.WaitOrKill(10);
    EXPECT_TRUE(status.exited && status.code == 1) << Describe(status);
    EXPECT_EQ(station.ErrLines(),
              (std::vector<std::string>{
                  "The event log and the metrics file are one file",
                  "--events " + c.events + " and --metrics " + c.metrics +
                      ": every metrics update would replace the event log; name two different "
                      "files"}));
    EXPECT_EQ(station.out(), "");
  }
  EXPECT_FALSE(std::filesystem::exists(dir.path() + "/station.log"));
  EXPECT_FALSE(std::filesystem::exists(dir.path() + "/real/station.log"));
  EXPECT_EQ(ReadFile(dir.path() + "/kept.jsonl"), "{}\n");
}

}  // namespace
}  // namespace skyrelay::e2e
