// Lines of an APRS-IS server: packets in TNC2 text form ("SRC>DEST,PATH:info") and "#"
// comments, among them the login answer. The TNC2 reader also serves the inner header of a
// third-party frame heard on RF. Input is hostile: bounded, never read past, no crash.
#pragma once

#include <initializer_list>
#include <optional>
#include <string_view>
#include <vector>

#include "igate/reason.h"
#include "util/bytes.h"

namespace skyrelay::igate {

// The longest line a server sends or takes, without its CR LF (512 bytes with it).
constexpr size_t kMaxLineLength = 510;

struct Tnc2Packet {
  Bytes source;
  Bytes destination;
  std::vector<Bytes> path;  // each entry as written, its "*" kept ("WIDE1*", "qAR")
  Bytes info;               // every byte after the first ":" (may be empty)
};

struct Tnc2Parse {
  Reason reason = Reason::kNotTnc2;  // kPacket, kNotTnc2 or kBadAddress
  Tnc2Packet packet;                 // kPacket
};

// A TNC2 packet's parts read in place: views into the text read, which must outlive them.
struct Tnc2View {
  std::string_view source;
  std::string_view destination;
  std::string_view path;  // the entries as written, "," between them; empty when there are none
  std::string_view info;  // every byte after the first ":" (may be empty)
  // Whether `match` holds for an entry of the path.
  template <typename Match>
  bool AnyEntry(Match match) const {
    std::string_view rest = path;
    while (!rest.empty()) {
      const size_t comma = rest.find(',');
      if (match(rest.substr(0, comma))) return true;
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
    return false;
  }
};

struct Tnc2Read {
  Reason reason = Reason::kNotTnc2;  // kPacket, kNotTnc2 or kBadAddress
  Tnc2View packet;                   // kPacket
};

// ParseTnc2 without copying: the same rules, the parts as views into `text`.
Tnc2Read ReadTnc2(std::string_view text);

// `text` as SRC>DEST[,ENTRY]...:info. The addresses end at the first ":"; each is 1 to 9
// letters, digits and "-", a path entry with one "*" after it allowed. kNotTnc2 when there is
// no ">" before the ":" or no ":"; kBadAddress when an address breaks the rule.
Tnc2Parse ParseTnc2(std::string_view text);

struct Logresp {
  Bytes call;
  bool verified = false;
  Bytes server;
};

struct ServerLine {
  // kPacket, kComment, kLogresp; rejected: kLineTooLong, kNotTnc2, kBadAddress.
  Reason kind = Reason::kNotTnc2;
  Tnc2Packet packet;  // kPacket
  Logresp logresp;    // kLogresp
};

// One line as the server sent it, its CR LF (or a lone CR or LF) at the end allowed. Longer
// than kMaxLineLength without that end: kLineTooLong. A line starting with "#" is a comment,
// "# logresp CALL verified, server NAME" (or "unverified") the login answer. A CR or LF
// inside the line, or an empty line, is kNotTnc2.
ServerLine ParseServerLine(std::string_view line);

// An address as APRS-IS writes it: 1 to 9 letters, digits and "-" ("N1ABC-7", "T2TEST").
bool IsAprsIsAddress(std::string_view text);

// Whether a path entry names `call`: the entry without its "*" and its "-SSID" is `call`
// ("TCPIP*" and "TCPIP" name TCPIP, "NOGATE-1" names NOGATE). Case matters.
bool EntryNames(std::string_view entry, std::string_view call);
// Whether any entry of `path` names one of `calls`.
bool PathNames(const std::vector<Bytes>& path, std::initializer_list<std::string_view> calls);
// The same for a packet read in place.
bool PacketPathNames(const Tnc2View& packet, std::initializer_list<std::string_view> calls);
// A q construct, which only APRS-IS servers and iGates add: "qA" and a letter ("qAR", "qAC").
bool IsQConstruct(std::string_view entry);

}  // namespace skyrelay::igate
