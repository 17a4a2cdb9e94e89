// Dire Wolf beside our station, both iGates on the same RF frames. One Dire Wolf, without a
// sound card, hears a table of frames from gen_packets audio; it is the TNC, handing every
// frame it decodes to its KISS TCP clients, and at the same time an iGate of its own,
// receive-only, logged in to a fake APRS-IS server on 127.0.0.1. The station runs as it does
// in the field: its COM1 is a link to Dire Wolf's KISS port, and it is a receive-only iGate
// logged in to a second fake server. The lines the two servers record must agree apart from
// the iGate's call after the q construct, or the table row says where they differ and which
// one keeps the IGate rules of aprs-is.net. Frames gen_packets cannot make come on the air
// from a second Dire Wolf.
#include <gtest/gtest.h>
#include <signal.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "igate/login.h"
#include "igate/rf_to_is.h"
#include "tests/e2e/direwolf.h"
#include "tests/e2e/harness.h"
#include "tests/support/aprs_is_server.h"
#include "tests/support/frame_builder.h"

namespace skyrelay::e2e {
namespace {

using namespace std::string_literals;

constexpr const char* kDirewolfCall = "N0DW-10";
constexpr const char* kOurCall = "N0SR-10";
// What stands for either iGate's call once the lines are normalised.
constexpr const char* kIgate = "IGATE";
// The information of the frames that find out when Dire Wolf begins to gate.
constexpr const char* kProbe = "probe ";

// One frame on the air and what each iGate uploads for it.
struct GateRow {
  std::string name;
  // The frame as gen_packets reads monitor text, exactly (no line end; "<0xhh>" is the byte).
  std::string text;
  // A piece of the frame's monitor text that no other row has (of its information, or its
  // source call), in the line uploaded too.
  std::string tag;
  // Dire Wolf's line with the call after the q construct normalised to IGATE; empty when it
  // uploads nothing.
  std::string direwolf;
  // Ours, when it differs from Dire Wolf's; then `why` says which follows the rules.
  std::optional<std::string> ours;
  std::string why;
};

// A frame gen_packets cannot make (it writes UI frames of upper-case calls only): the frame of
// `row.text` (no path) with its control and PID bytes replaced, put on the air by a second Dire
// Wolf that takes it on its KISS port.
struct SentRow {
  GateRow row;
  int control;
  int pid;
};

// The audio a Dire Wolf of its own transmits for `rows`, one transmission each, as raw
// samples; empty when it did not.
std::string TransmittedAudio(const ScratchDir& dir, const std::vector<SentRow>& rows) {
  const int port = FreeLoopbackPort();
  if (port <= 0) return {};
  // In Dire Wolf's directory: it takes no audio device name longer than 29 characters.
  const std::string airFile = "sent.raw";
  std::unique_ptr<Process> sender = RunDirewolf(
      dir, "sender",
      "ADEVICE stdin file:" + airFile + "\nMYCALL N0TX\nKISSPORT " + std::to_string(port) + "\n",
      {"-d", "o"}, "on port " + std::to_string(port));
  if (!sender) return {};
  KissTcpClient kiss(port);
  if (!kiss.connected() || !sender->ReadStdoutUntil("Attached to KISS TCP client", 10)) return {};
  constexpr int kControl = 16;  // FEND, command byte, two address fields
  for (const SentRow& sent : rows) {
    Bytes frame = testing::KissFrame(sent.row.text);
    if (sent.row.text.find(',') < sent.row.text.find(':')) {
      ADD_FAILURE() << "a path moves the control byte: " << sent.row.text;
      return {};
    }
    frame[kControl] = static_cast<char>(sent.control);
    frame[kControl + 1] = static_cast<char>(sent.pid);
    const size_t from = sender->out().size();
    // The transmission is whole in the file once Dire Wolf lets go of the transmitter.
    if (!kiss.Send(frame) || !SilenceUntil(*sender, "PTT 0 = 0", from)) {
      ADD_FAILURE() << sent.row.text << "\n" << sender->out();
      return {};
    }
  }
  sender->Signal(SIGINT);
  sender->WaitOrKill(5);
  return ReadFile(dir.path() + "/" + airFile);
}

// The line in `lines` holding `tag`, with the call after its q construct (",qAx,CALL:")
// replaced by IGATE; empty when no line holds it. Two lines holding it are a failure.
std::string LineFor(const std::vector<std::string>& lines, const std::string& tag) {
  std::string found;
  for (const std::string& line : lines) {
    if (line.find(tag) == std::string::npos) continue;
    EXPECT_EQ(found, "") << "two lines hold " << tag << ": " << line;
    found = line;
    size_t q = found.find(",qA");
    size_t colon = q == std::string::npos ? q : found.find(':', q);
    if (q != std::string::npos && colon != std::string::npos && colon >= q + 5) {
      found.replace(q + 5, colon - q - 5, kIgate);
    }
  }
  return found;
}

// What the iGate rule alone makes of `frames` for a receive-only iGate (no transmit path):
// the lines, in order. The station must upload exactly these; a row where it and Dire Wolf
// differ is then a difference of the rule, not of the station around it.
std::vector<std::string> RuleUploads(const std::vector<Bytes>& frames) {
  std::vector<std::string> lines;
  for (const Bytes& frame : frames) {
    igate::Upload upload = igate::GateToInternet(frame, kOurCall, false);
    if (upload.reason == igate::Reason::kGated) lines.push_back(upload.line);
  }
  return lines;
}

// The packets `server` received: its lines without the logins, comments and probes.
std::vector<std::string> Uploads(const testing::AprsIsServer& server) {
  std::vector<std::string> packets;
  for (const std::string& line : server.lines()) {
    if (line.rfind("user ", 0) != 0 && line.rfind("#", 0) != 0 &&
        line.find(kProbe) == std::string::npos) {
      packets.push_back(line);
    }
  }
  return packets;
}

int Count(const std::string& text, const std::string& piece) {
  int n = 0;
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
  return n;
}

// A fake APRS-IS server on a port Dire Wolf takes: for an IGate server port above 49151 it
// says "Invalid port number" and uses 14580.
std::unique_ptr<testing::AprsIsServer> ServerDireWolfTakes() {
  std::vector<std::unique_ptr<testing::AprsIsServer>> refused;
  for (int i = 0; i < 50; ++i) {
    auto server = std::make_unique<testing::AprsIsServer>();
    if (!server->listening()) return nullptr;
    if (server->port() <= 49151) return server;
    refused.push_back(std::move(server));  // held, so the kernel picks another next time
  }
  return nullptr;
}

TEST(DirewolfIgateE2e, BothIgatesUploadTheSameLinesForTheSameFrames) {
  if (!HasDirewolfTools()) GTEST_SKIP() << "direwolf, gen_packets or stdbuf is not installed";
  std::vector<GateRow> rows = {
      {"plain position", "N0AAA-7>APRS,WIDE2-2:!4903.50N/07201.75W-plain position",
       "plain position", "N0AAA-7>APRS,WIDE2-2,qAO,IGATE:!4903.50N/07201.75W-plain position",
       std::nullopt, ""},
      {"repeated entries", "N0AAB>APRS,N0DIG*,WIDE1*,WIDE2-1:>repeated entries", "repeated entries",
       "N0AAB>APRS,N0DIG,WIDE1*,WIDE2-1,qAO,IGATE:>repeated entries", std::nullopt, ""},
      {"NOGATE", "N0AAC>APRS,NOGATE:>path says nogate", "says nogate", "", std::nullopt, ""},
      {"RFONLY", "N0AAD>APRS,WIDE1-1,RFONLY:>path says rfonly", "says rfonly", "", std::nullopt,
       ""},
      {"TCPIP", "N0AAE>APRS,TCPIP*:>path says tcpip", "says tcpip", "", std::nullopt, ""},
      {"TCPXX", "N0AAF>APRS,TCPXX*:>path says tcpxx", "says tcpxx", "", std::nullopt, ""},
      {"generic query", "N0AAG>APRS:?APRS?", "?APRS?", "", std::nullopt, ""},
      {"third party from RF", "N0GTW>APRS,WIDE1-1:}N0BBA-9>APRS,WIDE1*:>third party from RF",
       "third party from RF", "N0BBA-9>APRS,WIDE1*,qAO,IGATE:>third party from RF", std::nullopt,
       ""},
      {"third party from the internet",
       "N0GTW>APRS:}N0BBB>APRS,TCPIP,N0GTW*::N0CCC    :from the internet{1", "from the internet",
       "", std::nullopt, ""},
      {"third party through TCPXX", "N0GTW>APRS:}N0BBC>APRS,TCPXX,N0GTW*:>inner tcpxx",
       "inner tcpxx", "", std::nullopt, ""},
      {"third party with a q construct", "N0GTW>APRS:}N0BBD>APRS,qAR,N0XYZ:>inner q construct",
       "inner q construct", "", std::nullopt, ""},
      {"third party inner NOGATE", "N0GTW>APRS:}N0BBE>APRS,NOGATE:>inner nogate", "inner nogate",
       "", std::nullopt, ""},
      {"third party inner query", "N0GTW>APRS:}N0BBF>APRS:?IGATE?", "?IGATE?", "", std::nullopt,
       ""},
      {"CR inside", "N0AAH>APRS:>before the CR<0x0d>after the CR", "before the CR",
       "N0AAH>APRS,qAO,IGATE:>before the CR", std::nullopt, ""},
      {"LF inside", "N0AAI>APRS:>before the LF<0x0a>after the LF", "before the LF",
       "N0AAI>APRS,qAO,IGATE:>before the LF", std::nullopt, ""},
      {"KISS special bytes", "N0AAJ>APRS:>fend <0xc0> fesc <0xdb> kept", "fesc",
       "N0AAJ>APRS,qAO,IGATE:>fend \xC0 fesc \xDB kept", std::nullopt, ""},
      // Dire Wolf keeps off the internet only NOGATE and RFONLY without an SSID; ours takes
      // NOGATE-1 as the same request. The rules name the calls and leave it there (and make
      // honouring them optional), so both keep them; ours errs on the sender's side.
      {"NOGATE with an SSID", "N0AAL>APRS,NOGATE-1:>nogate with an ssid", "nogate with an ssid",
       "N0AAL>APRS,NOGATE-1,qAO,IGATE:>nogate with an ssid", "",
       "NOGATE-1 is still the sender asking to stay on RF"},
      {"NUL inside", "N0AAM>APRS:>nul <0x00> inside", "nul ",
       "N0AAM>APRS,qAO,IGATE:>nul \0 inside"s, std::nullopt, ""},
      {"third party without a header", "N0GTX>APRS:}no header here", "no header here", "",
       std::nullopt, ""},
      {"third party inside third party", "N0GTW>APRS:}N0BBG>APRS:}N0BBH>APRS:>nested third party",
       "nested third", "N0BBH>APRS,qAO,IGATE:>nested third party", std::nullopt, ""},
      // The inner header is text, not AX.25: Dire Wolf drops one whose source is no AX.25
      // call, ours takes any call APRS-IS takes (its server lines are read by the same
      // rule). The rules judge the inner packet again and name no call form: not settled.
      {"third party inner call with a letter SSID",
       "N0GTW>APRS:}N0BBX-AB>APRS:>inner internet call", "inner internet call", "",
       "N0BBX-AB>APRS,qAO,IGATE:>inner internet call"s,
       "an APRS-IS call, which the rules do not hold back"},
      {"third party inner call in lower case", "N0GTW>APRS:}n0bby>APRS:>inner lower case",
       "inner lower case", "", "n0bby>APRS,qAO,IGATE:>inner lower case"s,
       "an APRS-IS call, which the rules do not hold back"},
      // Dire Wolf cuts an inner path of nine entries to eight and uploads the rest: a path
      // changed on the way, which the rules forbid. Ours uploads it as it came.
      {"third party inner path of nine",
       "N0GTW>APRS:}N0BBZ>APRS,WIDE1-1,WIDE2-1,WIDE3-1,WIDE4-1,WIDE5-1,WIDE6-1,WIDE7-1,"
       "WIDE1-2,WIDE2-2:>inner nine digis",
       "inner nine digis",
       "N0BBZ>APRS,WIDE1-1,WIDE2-1,WIDE3-1,WIDE4-1,WIDE5-1,WIDE6-1,WIDE7-1,WIDE1-2,qAO,IGATE:"
       ">inner nine digis",
       "N0BBZ>APRS,WIDE1-1,WIDE2-1,WIDE3-1,WIDE4-1,WIDE5-1,WIDE6-1,WIDE7-1,WIDE1-2,WIDE2-2,"
       "qAO,IGATE:>inner nine digis"s,
       "an iGate must not change the path it uploads"},
      {"empty information", "N0AAK>APRS:", "N0AAK", "", std::nullopt, ""},
      {"nothing before a CR", "N0AAO>APRS:<0x0d>after only a CR", "N0AAO", "", std::nullopt, ""},
      // Last: once its line is in, that iGate has judged every frame before it (each hears
      // them in order, and uploads in order on one connection).
      {"last of the table", "N0AAZ>APRS:>last of the table", "last of the table",
       "N0AAZ>APRS,qAO,IGATE:>last of the table", std::nullopt, ""},
  };

  // Neither control nor PID shows in the information, so the source call names those rows.
  const std::vector<SentRow> sentRows = {
      {{"I frame", "N0AAR>APRS:>not a UI frame", "N0AAR", "", std::nullopt, ""}, 0x00, 0xF0},
      {{"PID not F0", "N0AAS>APRS:>pid is not f0", "N0AAS", "", std::nullopt, ""}, 0x03, 0xCF},
      // Dire Wolf gates a source call in lower case; ours holds it back. AX.25 calls are
      // upper-case letters and digits, and the rules gate valid AX.25 packets only: ours.
      {{"lower-case call", "n0aat>APRS:>lower-case source", "lower-case source",
        "n0aat>APRS,qAO,IGATE:>lower-case source", "", "a lower-case call is no AX.25 address"},
       0x03,
       0xF0},
  };

  ScratchDir dir;
  std::unique_ptr<testing::AprsIsServer> server = ServerDireWolfTakes();
  ASSERT_TRUE(server);
  testing::AprsIsServer ourServer;
  ASSERT_TRUE(ourServer.listening());
  const int kissPort = FreeLoopbackPort();
  ASSERT_GT(kissPort, 0);
  // The frames the second Dire Wolf sent first on the air, then the table's.
  std::string audio = TransmittedAudio(dir, sentRows);
  ASSERT_GT(audio.size(), 10000u);
  for (size_t i = 0; i < rows.size(); ++i) {
    std::string frame = ExactAudio(dir, "frame" + std::to_string(i), rows[i].text);
    ASSERT_GT(frame.size(), 10000u) << rows[i].text;
    audio += frame + std::string(8820, '\0');  // 0.1 s of silence after each
  }
  for (const SentRow& sent : sentRows) rows.insert(rows.end() - 1, sent.row);

  const std::string passcode = std::to_string(igate::Passcode(kDirewolfCall));
  std::unique_ptr<Process> direwolf =
      RunDirewolf(dir, "igate",
                  "ADEVICE stdin null\nMYCALL " + std::string(kDirewolfCall) + "\nKISSPORT " +
                      std::to_string(kissPort) + "\nIGSERVER " + server->address() + "\nIGLOGIN " +
                      kDirewolfCall + " " + passcode + "\n",
                  {}, "on port " + std::to_string(kissPort));
  ASSERT_TRUE(direwolf);
  ASSERT_TRUE(server->WaitForLogin(30)) << direwolf->out();
  EXPECT_EQ(server->login().rfind("user " + std::string(kDirewolfCall) + " pass " + passcode, 0),
            0u)
      << server->login();
  // The test's own KISS client sees what Dire Wolf decoded, to show each row's frame came
  // through once.
  KissTcpClient kiss(kissPort);
  ASSERT_TRUE(kiss.connected());
  ASSERT_TRUE(direwolf->ReadStdoutUntil("Attached to KISS TCP client", 20)) << direwolf->out();

  // The station: COM1 a link to the same KISS port, a receive-only iGate (no IGTXVIA), no
  // alias or flood call the table's paths name and no sub-port to transmit on, so it sends
  // Dire Wolf nothing to put on the air.
  ScratchDir stationDir;
  const std::string ourPasscode = std::to_string(igate::Passcode(kOurCall));
  ASSERT_TRUE(stationDir.Symlink("COM1", "tcp:127.0.0.1:" + std::to_string(kissPort)));
  ASSERT_TRUE(stationDir.WriteIni("MYCALL " + std::string(kOurCall) + "\r\nCOMPORTA 1\r\n" +
                                  "IGSERVER " + ourServer.address() + "\r\nIGLOGIN " + kOurCall +
                                  " " + ourPasscode + "\r\n"));
  Process station(stationDir.path());
  ASSERT_TRUE(station.started());
  ASSERT_TRUE(ourServer.WaitForLogin(30)) << station.out() << station.err();
  EXPECT_EQ(ourServer.login(), "user " + std::string(kOurCall) + " pass " + ourPasscode +
                                   " vers SkyRelay " + SKYRELAY_RELEASE);
  // Only a verified login gates, and only a client Dire Wolf has taken hears anything.
  ASSERT_TRUE(station.ReadStdoutUntil("APRS-IS: LOGIN VERIFIED: " + std::string(kOurCall), 30))
      << station.out() << station.err();
  ASSERT_TRUE(direwolf->ReadUntil(
      [&] { return Count(direwolf->out(), "Attached to KISS TCP client") >= 2; }, 30))
      << direwolf->out();

  // Dire Wolf gates nothing for some seconds after its login: a probe frame, a new one every
  // second and a half, until one of them reaches its server.
  auto probed = [&] {
    for (const std::string& line : server->lines()) {
      if (line.find(kProbe) != std::string::npos) return true;
    }
    return false;
  };
  bool gating = false;
  size_t probes = 0;
  for (; probes < 30 && !gating; ++probes) {
    std::string sound =
        ExactAudio(dir, "probe", "N0PRB>APRS:>" + (kProbe + std::to_string(probes)));
    ASSERT_FALSE(sound.empty());
    ASSERT_TRUE(direwolf->WriteStdin(sound + std::string(44100, '\0'), 10));
    server->WaitForLines(server->lines().size() + 1, 0.5);
    gating = probed();
    station.ReadFor(0);  // the station's console pipe never fills meanwhile
  }
  ASSERT_TRUE(gating) << direwolf->out();

  ASSERT_TRUE(direwolf->WriteStdin(audio, 60));
  const std::string& last = rows.back().tag;
  ASSERT_TRUE(SilenceUntil(*direwolf, last)) << direwolf->out();
  ASSERT_TRUE(kiss.ReadFrames(rows.size() + probes, 20)) << kiss.frames().size() << "\n"
                                                         << direwolf->out();
  // Both servers have the last row's line: each iGate has judged the whole table. The station
  // is pumped meanwhile (its console lines), Dire Wolf's server waited on in short steps.
  auto uploaded = [&](const testing::AprsIsServer& s) { return !LineFor(s.lines(), last).empty(); };
  ASSERT_TRUE(station.ReadUntil(
      [&] {
        server->WaitForLines(server->lines().size() + 1, 0.05);
        return uploaded(*server) && uploaded(ourServer);
      },
      30))
      << "Dire Wolf's server:\n"
      << ::testing::PrintToString(server->lines()) << "\nours:\n"
      << ::testing::PrintToString(ourServer.lines()) << "\n"
      << direwolf->out() << station.out();

  const std::vector<std::string> theirs = Uploads(*server);
  const std::vector<std::string> ours = Uploads(ourServer);
  std::vector<Bytes> heard;
  for (const Bytes& frame : kiss.frames()) {
    if (frame.find(kProbe) == std::string::npos) heard.push_back(frame);
  }
  std::string heardText;  // for failure messages
  for (const Bytes& frame : heard) heardText += testing::ExplicitText(frame) + "\n";
  for (const GateRow& row : rows) {
    SCOPED_TRACE(row.name);
    // The frame Dire Wolf decoded is the one the row made.
    int count = 0;
    for (const Bytes& frame : heard) {
      count += testing::ExplicitText(frame).find(row.tag) != std::string::npos;
    }
    EXPECT_EQ(count, 1) << heardText;
    EXPECT_EQ(LineFor(theirs, row.tag), row.direwolf);
    EXPECT_EQ(LineFor(ours, row.tag), row.ours.value_or(row.direwolf));
    EXPECT_EQ(row.ours.has_value(), !row.why.empty()) << "a difference says why";
  }
  // The station uploaded exactly what its rule makes of the frames Dire Wolf handed on, in
  // their order: nothing lost, added or changed between the KISS link and the server.
  EXPECT_EQ(ours, RuleUploads(heard)) << heardText;
  // Each line ends its path with the q construct of a receive-only iGate and that iGate's own
  // call, and no row's line is left unaccounted for.
  const std::pair<const std::vector<std::string>*, std::string> both[] = {
      {&theirs, std::string(",qAO,") + kDirewolfCall + ":"},
      {&ours, std::string(",qAO,") + kOurCall + ":"}};
  for (const auto& [lines, q] : both) {
    for (const std::string& line : *lines) {
      EXPECT_NE(line.find(q), std::string::npos) << line;
      bool known = false;
      for (const GateRow& row : rows) known = known || line.find(row.tag) != std::string::npos;
      EXPECT_TRUE(known) << line;
    }
  }
  ASSERT_TRUE(station.WriteStdin(std::string("\0D", 2)));  // F10: the station ends
  ExitStatus status = station.WaitOrKill(20);
  EXPECT_TRUE(status.exited && status.code == 0) << Describe(status) << station.err();
  direwolf->Signal(SIGINT);
  direwolf->WaitOrKill(5);
}

}  // namespace
}  // namespace skyrelay::e2e
