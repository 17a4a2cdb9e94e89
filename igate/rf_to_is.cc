#include "igate/rf_to_is.h"

#include <array>

#include "ax25/address.h"
#include "ax25/frame_layout.h"
#include "ax25/monitor.h"
#include "igate/server_line.h"

namespace skyrelay::igate {
namespace {

constexpr int kMaxDigipeaters = 8;
constexpr uint8_t kControlUi = 0x03;
constexpr uint8_t kPidNoLayer3 = 0xF0;

// What an address byte is in a call as AX.25 writes it: upper-case letters and digits shifted
// left one bit, the shifted blank that fills the call to six; anything else (an odd byte, any
// other character) is no call byte.
enum CallByte : uint8_t { kNoCallByte, kCallCharacter, kCallBlank };

constexpr std::array<uint8_t, 256> kCallBytes = [] {
  std::array<uint8_t, 256> kinds{};
  for (int c = 'A'; c <= 'Z'; ++c) kinds[static_cast<size_t>(c << 1)] = kCallCharacter;
  for (int c = '0'; c <= '9'; ++c) kinds[static_cast<size_t>(c << 1)] = kCallCharacter;
  kinds[' ' << 1] = kCallBlank;
  return kinds;
}();

// Call bytes `from` to `from + 5` (all inside the frame) as AX.25 writes a call: characters,
// then blanks to fill six. Any other byte, a blank before a character or an empty call is no
// call.
bool WellFormedCall(std::string_view frame, int from) {
  // Positions count from 1, the FEND.
  const auto* call = reinterpret_cast<const uint8_t*>(frame.data()) + (from - 1);
  int pos = 0;
  while (pos < 6 && kCallBytes[call[pos]] == kCallCharacter) ++pos;
  if (pos == 0) return false;
  while (pos < 6 && kCallBytes[call[pos]] == kCallBlank) ++pos;
  return pos == 6;
}

// The call of a flood or trace alias whose hops are used up, as a digipeater that inserts
// its own call leaves it: letters and one digit 1 to 7 ("WIDE2", "TRACE3").
bool SpentAliasCall(std::string_view call) {
  if (call.size() < 2) return false;
  char digit = call.back();
  if (digit < '1' || digit > '7') return false;
  call.remove_suffix(1);
  for (char c : call) {
    if (c < 'A' || c > 'Z') return false;
  }
  return true;
}

// The same alias as a path entry: no SSID, marked ("WIDE2*", "TRACE3*").
bool SpentHopAlias(std::string_view entry) {
  if (entry.empty() || entry.back() != '*') return false;
  entry.remove_suffix(1);
  return SpentAliasCall(entry);
}

// The digipeaters of a path of `entries` entries: each repeated entry (`repeated(i)`) but a
// spent alias (`spent(i)`) right after another repeated entry.
template <typename Repeated, typename Spent>
int CountHops(size_t entries, Repeated repeated, Spent spent) {
  int hops = 0;
  for (size_t i = 0; i < entries; ++i) {
    if (!repeated(i)) continue;
    bool afterRepeated = i > 0 && repeated(i - 1);
    if (!(afterRepeated && spent(i))) ++hops;
  }
  return hops;
}

constexpr char kFesc = '\xDB';
constexpr char kTfend = '\xDC';
constexpr char kTfesc = '\xDD';

// `frame` with its KISS escapes undone, into `plain`: FESC TFEND is a FEND byte of the frame,
// FESC TFESC a FESC byte; the FENDs around the frame stay. The station holds frames as the
// link sent them, escapes and all, and an iGate that uploaded them so would change what the
// sender put on the air. False when a FESC stands before any other byte (or before the
// closing FEND): the frame is broken.
bool Unescape(std::string_view frame, Bytes& plain) {
  plain.clear();
  plain.reserve(frame.size());
  for (size_t i = 0; i < frame.size(); ++i) {
    if (frame[i] != kFesc) {
      plain += frame[i];
      continue;
    }
    if (i + 1 >= frame.size()) return false;
    char next = frame[++i];
    if (next == kTfend) {
      plain += ax25::kFend;
    } else if (next == kTfesc) {
      plain += kFesc;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

namespace {

// One address field of the path read in place: its call as the monitor text writes it (the
// blanks left out), whether it is repeated and its SSID.
struct PathField {
  char call[6];
  size_t callLength = 0;
  bool repeated = false;
  int ssid = 0;

  PathField(std::string_view frame, int from) {
    for (int pos = from; pos < from + 6 && Has(frame, pos); ++pos) {
      char c = ax25::DecodeCallByte(At(frame, pos));
      if (c != ' ') call[callLength++] = c;
    }
    if (Has(frame, from + 6)) {
      repeated = (At(frame, from + 6) & ax25::kHBit) != 0;
      ssid = (At(frame, from + 6) & ax25::kSsidMask) >> 1;
    }
  }
  std::string_view Call() const { return {call, callLength}; }
  bool Names(std::initializer_list<std::string_view> calls) const {
    // A call read from the frame holds no "*" and no SSID, so EntryNames of it is the call
    // itself equal to the name.
    for (std::string_view name : calls) {
      if (Call() == name) return true;
    }
    return false;
  }
};

// The path's marks and names, from its `fields` digipeater fields (DigipeaterFields).
void ReadPath(HeardFrame& heard, std::string_view frame, int fields) {
  bool repeated[kMaxDigipeaters] = {};
  bool spent[kMaxDigipeaters] = {};
  const int entries = fields < kMaxDigipeaters ? fields : kMaxDigipeaters;
  for (int k = 0; k < entries; ++k) {
    const PathField field(frame, ax25::kFirstEntry + k * ax25::kEntryLength);
    repeated[k] = field.repeated;
    spent[k] = field.repeated && field.ssid == 0 && SpentAliasCall(field.Call());
    heard.internetPath = heard.internetPath || field.Names({"TCPIP", "TCPXX"});
    heard.noGatePath = heard.noGatePath || field.Names({"NOGATE", "RFONLY"});
  }
  heard.hops = CountHops(
      static_cast<size_t>(entries), [&](size_t i) { return repeated[i]; },
      [&](size_t i) { return spent[i]; });
}

// ReadHeardFrame with the end of the path (FindPathEnd) and the number of digipeater fields
// (DigipeaterFields) found by the caller.
HeardFrame ReadFrame(std::string_view frame, int pathEnd, int fields) {
  HeardFrame heard;
  if (!Has(frame, ax25::kSourceSsidByte)) return heard;
  // The position right after the addresses, where the control byte stands.
  int control = ax25::kFirstEntry;
  if ((At(frame, ax25::kSourceSsidByte) & ax25::kEndBit) == 0) {
    control = pathEnd;
    if (control == 0) return heard;
  }
  // Control, PID and the closing FEND after them.
  const int last = static_cast<int>(frame.size());
  if (last < control + 2 || frame.back() != ax25::kFend) return heard;
  if (At(frame, control) != kControlUi || At(frame, control + 1) != kPidNoLayer3) {
    heard.reason = Reason::kNotUi;
    return heard;
  }
  if (control > ax25::kFirstEntry + kMaxDigipeaters * ax25::kEntryLength) {
    heard.reason = Reason::kPathTooLong;
    return heard;
  }
  for (int field = 3; field < control; field += ax25::kEntryLength) {
    if (!WellFormedCall(frame, field)) {
      heard.reason = Reason::kBadAddress;
      return heard;
    }
  }
  heard.reason = Reason::kGated;
  heard.source = ax25::MonitorSource(frame);
  ReadPath(heard, frame, fields);
  std::string_view info = frame.substr(control + 1, last - control - 2);
  // Up to the first CR or LF: a search for each (find_first_of would search its set per byte).
  info = info.substr(0, info.find('\r'));
  heard.info = info.substr(0, info.find('\n'));
  if (heard.info.starts_with('}')) {
    // The inner header alone, through its ":"; the information after it is not read here.
    std::string_view inner = heard.info.substr(1);
    size_t colon = inner.find(':');
    heard.inner = ReadTnc2(inner.substr(0, colon == std::string_view::npos ? colon : colon + 1));
  }
  return heard;
}

}  // namespace

HeardFrame ReadHeardFrame(std::string_view frame) {
  const bool pathFollows =
      Has(frame, ax25::kSourceSsidByte) && (At(frame, ax25::kSourceSsidByte) & ax25::kEndBit) == 0;
  return ReadFrame(frame, pathFollows ? ax25::FindPathEnd(frame) : 0,
                   ax25::DigipeaterFields(frame));
}

HeardFrame ReadHeardFrame(const ax25::HeardFrame& view) {
  return ReadFrame(view.bytes, view.pathEnd, view.digipeaters);
}

int HopsOf(const std::vector<Bytes>& path) {
  auto repeated = [&](size_t i) { return !path[i].empty() && path[i].back() == '*'; };
  return CountHops(path.size(), repeated, [&](size_t i) { return SpentHopAlias(path[i]); });
}

Upload GateToInternet(std::string_view frame, std::string_view call, bool transmits) {
  if (!IsAprsIsAddress(call)) return Upload{Reason::kBadCall, {}};
  return GateToInternet(ReadHeardFrame(frame), frame, call, transmits);
}

namespace {

Upload GateUnescaped(const HeardFrame& heard, std::string_view frame, std::string_view call,
                     bool transmits, std::string_view header);

}  // namespace

Upload GateToInternet(const HeardFrame& heard, std::string_view frame, std::string_view call,
                      bool transmits, std::string_view header) {
  if (!IsAprsIsAddress(call)) return Upload{Reason::kBadCall, {}};
  if (frame.find(kFesc) == std::string_view::npos) {
    return GateUnescaped(heard, frame, call, transmits, header);
  }
  // The frame as it went on the air, its escapes undone, read again.
  Bytes plain;
  if (!Unescape(frame, plain)) return Upload{Reason::kKissByte, {}};
  return GateUnescaped(ReadHeardFrame(plain), plain, call, transmits, {});
}

namespace {

Upload GateUnescaped(const HeardFrame& heard, std::string_view frame, std::string_view call,
                     bool transmits, std::string_view header) {
  Upload upload;
  upload.reason = heard.reason;
  if (heard.reason != Reason::kGated) return upload;
  if (heard.internetPath) {
    upload.reason = Reason::kInternetPath;
    return upload;
  }
  if (heard.noGatePath) {
    upload.reason = Reason::kNoGatePath;
    return upload;
  }

  std::string_view info = heard.info;
  // The frame's own third-party header was read with the frame; one nested in it is read here.
  const Tnc2Read* parsed = &heard.inner;
  Tnc2Read nested;
  // The packet whose addresses begin the line: none for the frame's own.
  const Tnc2View* carried = nullptr;
  for (;;) {
    if (info.empty()) {
      upload.reason = Reason::kEmptyInfo;
      return upload;
    }
    if (info.front() == '?') {
      upload.reason = Reason::kGenericQuery;
      return upload;
    }
    if (info.front() != '}') break;
    // A third-party packet: its inner header, "}SRC>DEST,PATH:", read without the
    // information after it, which the next round looks at.
    std::string_view inner = info.substr(1);
    size_t colon = inner.find(':');
    if (parsed == nullptr) {
      nested = ReadTnc2(inner.substr(0, colon == std::string_view::npos ? colon : colon + 1));
      parsed = &nested;
    }
    if (parsed->reason != Reason::kPacket) {
      upload.reason = Reason::kBadThirdParty;
      return upload;
    }
    const Tnc2View& packet = parsed->packet;
    const bool qConstruct =
        packet.AnyEntry([](std::string_view entry) { return IsQConstruct(entry); });
    if (qConstruct || PacketPathNames(packet, {"TCPIP", "TCPXX"})) {
      upload.reason = Reason::kThirdPartyInternet;
      return upload;
    }
    if (PacketPathNames(packet, {"NOGATE", "RFONLY"})) {
      upload.reason = Reason::kNoGatePath;
      return upload;
    }
    carried = &packet;
    info = inner.substr(colon + 1);
    parsed = nullptr;
  }

  // The line, made once a frame is known to go up, in one buffer with room for all of it:
  // the addresses, the q construct, the call, the text.
  Bytes& line = upload.line;
  const size_t tail = 6 + call.size() + info.size();
  if (carried != nullptr) {
    // The path as written, its entries with the "," between them.
    const size_t path = carried->path.empty() ? 0 : 1 + carried->path.size();
    line.reserve(carried->source.size() + 1 + carried->destination.size() + path + tail);
    line += carried->source;
    line += '>';
    line += carried->destination;
    if (path != 0) {
      line += ',';
      line += carried->path;
    }
  } else if (header.empty()) {
    line = ax25::MonitorAddresses(frame);
    line.reserve(line.size() + tail);
  } else {
    line.reserve(header.size() + tail);
    line += header;
  }
  line += transmits ? ",qAR," : ",qAO,";
  line += call;
  line += ':';
  line += info;
  if (upload.line.size() > kMaxLineLength) {
    upload.line.clear();
    upload.reason = Reason::kLineTooLong;
    return upload;
  }
  upload.reason = Reason::kGated;
  return upload;
}

}  // namespace

}  // namespace skyrelay::igate
