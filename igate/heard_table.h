// Who the iGate has heard, for deciding which messages from APRS-IS go to RF: per station the
// last time it was heard on RF, heard near (through few enough digipeaters) and heard through
// the internet, and the messages sent to RF lately for the duplicate check and the rate
// limit. Pure: the caller passes the clock (whole seconds) to every call. Bounded: at most
// kCapacity stations (the one heard longest ago makes room; of several heard in the same
// second, any one) and kSentCapacity sent messages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <unordered_map>
#include <string_view>
#include <vector>

#include "igate/reason.h"
#include "igate/rf_to_is.h"
#include "igate/server_line.h"
#include "util/bytes.h"

namespace skyrelay::igate {

struct TxGateSettings {
  // Digipeaters allowed between the addressee and the iGate. 2, as Dire Wolf's iGate treats
  // a station as local (UI-View's "max digis for local" is 0, direct only).
  int maxHops = 2;
  int64_t heardWithin = 3600;  // seconds: heard on RF, or through the internet, in the hour
  int64_t duplicateHold = 30;  // seconds the same message is not sent again
  // IGTXLIMIT n1 n5: at most n1 messages sent in any minute and n5 in any five minutes (each
  // at most kSentCapacity), Dire Wolf's 6 and 10.
  int perMinute = 6;
  int perFiveMinutes = 10;
};

struct TxDecision {
  bool send = false;
  Reason reason = Reason::kAddresseeNotHeard;  // kAddresseeLocal when sent
};

class HeardTable {
 public:
  static constexpr size_t kCapacity = 512;
  static constexpr size_t kSentCapacity = 128;

  explicit HeardTable(TxGateSettings settings = {});

  // `call` heard on RF at `now` through `hops` digipeaters.
  void NoteRf(std::string_view call, int hops, int64_t now);
  // `call` heard through the internet: it is on APRS-IS itself, or is an iGate.
  void NoteInternet(std::string_view call, int64_t now);
  // A frame heard on RF (FEND to FEND): its source heard on RF through HopsOf its path; a
  // third-party frame from the internet (TCPIP or TCPXX in its inner header) also shows its
  // source to be an iGate, heard through the internet. Its inner source is not heard on RF:
  // another iGate brought it. Frames the iGate would not read are passed over.
  void NoteHeardFrame(std::string_view frame, int64_t now);
  // The same for a frame already read (ReadHeardFrame).
  void NoteHeard(const HeardFrame& heard, int64_t now);
  // A packet from the server: a source with TCPIP or TCPXX in its path is on the internet.
  void NoteServerPacket(const Tnc2Packet& packet, int64_t now);

  // Whether `packet` (from the server) goes to RF now, and why. A position report (IsPosition)
  // from a station one of whose messages went to RF within the hour, and whose position has
  // not gone since, goes too (kSenderPosition), so that the addressee sees where the sender
  // is, unless kSenderNoGate, kSenderOnRf or kTxRate holds it back. Otherwise, in this order:
  // kNotMessage (its information is no message, RecognizeMessage), kSenderNoGate (TCPXX, NOGATE or RFONLY
  // in its path), kAddresseeNotHeard (not on RF within the hour), kAddresseeTooFar (not
  // through maxHops or fewer within the hour), kAddresseeOnInternet, kSenderOnRf (the sender
  // was heard on RF within the hour), kDuplicateMessage (sender, addressee, text and number
  // sent within the hold), kTxRate; otherwise sent, kAddresseeLocal. Changes nothing.
  TxDecision Decide(const Tnc2Packet& packet, int64_t now) const;
  // Records that `packet` went to RF at `now`: a message for the duplicate check, the rate
  // limit and its sender's next position; a position as that position sent (it counts
  // toward the rate limit). Any other packet is not recorded.
  void RecordSent(const Tnc2Packet& packet, int64_t now);

  size_t size() const { return stations_.size(); }

 private:
  struct Station {
    Bytes call;                       // upper-cased, with its SSID
    std::optional<int64_t> rf;        // last heard on RF
    std::optional<int64_t> near;      // last heard on RF through maxHops or fewer
    std::optional<int64_t> internet;  // last heard through the internet
    int64_t last = 0;                 // last heard at all
  };
  struct Sent {
    Bytes key;
    int64_t at = 0;
  };

  Station& Find(std::string_view call, int64_t now);
  const Station* Lookup(std::string_view call) const;
  bool Recent(const std::optional<int64_t>& at, int64_t now) const;
  // The per-minute or per-five-minutes limit is reached at `now`.
  bool RateReached(int64_t now) const;
  // A message from `call` went to RF within the hour and its position has not gone since.
  bool PositionOwed(std::string_view call, int64_t now) const;

  TxGateSettings settings_;
  // By call: a heard frame finds its station without a search of the table.
  std::unordered_map<Bytes, Station> stations_;
  std::deque<Sent> sent_;
  // Senders whose message went to RF and whose next position is owed, with when the
  // message went; at most kSentCapacity, the oldest making room.
  std::deque<Sent> positionOwed_;
};

// The information field is a position report: "!", "=", "/" or "@" (with or without a
// time stamp), or a Mic-E report ("`" or "'").
bool IsPosition(std::string_view info);

}  // namespace skyrelay::igate
