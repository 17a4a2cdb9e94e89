#include "igate/heard_table.h"

#include <algorithm>

#include "igate/message.h"
#include "igate/rf_to_is.h"

namespace skyrelay::igate {
namespace {

constexpr int64_t kMinute = 60;
constexpr int64_t kFiveMinutes = 300;

// One text for the fields that make a message the same message; NUL cannot stand in a call,
// so no two messages share a key.
Bytes MessageKey(const Tnc2Packet& packet, const Message& message) {
  Bytes key = UpperAscii(packet.source);
  key += '\0';
  key += UpperAscii(message.addressee);
  key += '\0';
  key += message.text;
  key += '\0';
  key += message.id;
  return key;
}

}  // namespace

bool IsPosition(std::string_view info) {
  if (info.empty()) return false;
  switch (info.front()) {
    case '!':
    case '=':
    case '/':
    case '@':
    case '`':
    case '\'':
      return true;
    default:
      return false;
  }
}

HeardTable::HeardTable(TxGateSettings settings) : settings_(settings) {
  stations_.reserve(kCapacity);
}

bool HeardTable::Recent(const std::optional<int64_t>& at, int64_t now) const {
  return at.has_value() && now - *at < settings_.heardWithin;
}

const HeardTable::Station* HeardTable::Lookup(std::string_view call) const {
  auto found = stations_.find(UpperAscii(call));
  return found == stations_.end() ? nullptr : &found->second;
}

HeardTable::Station& HeardTable::Find(std::string_view call, int64_t now) {
  Bytes key = UpperAscii(call);
  auto found = stations_.find(key);
  if (found != stations_.end()) {
    found->second.last = now;
    return found->second;
  }
  if (stations_.size() == kCapacity) {
    // Only a new station in a full table looks for the one heard longest ago.
    auto oldest = std::min_element(
        stations_.begin(), stations_.end(),
        [](const auto& a, const auto& b) { return a.second.last < b.second.last; });
    stations_.erase(oldest);
  }
  Station& station = stations_[key];
  station.call = std::move(key);
  station.last = now;
  return station;
}

void HeardTable::NoteRf(std::string_view call, int hops, int64_t now) {
  Station& station = Find(call, now);
  station.rf = now;
  if (hops <= settings_.maxHops) station.near = now;
}

void HeardTable::NoteInternet(std::string_view call, int64_t now) {
  Find(call, now).internet = now;
}

void HeardTable::NoteHeardFrame(std::string_view frame, int64_t now) {
  NoteHeard(ReadHeardFrame(frame), now);
}

void HeardTable::NoteHeard(const HeardFrame& heard, int64_t now) {
  if (heard.reason != Reason::kGated) return;
  // NoteRf, and NoteInternet for a third-party frame whose inner header (read with the
  // frame) came through the internet, with the station found once.
  Station& station = Find(heard.source, now);
  station.rf = now;
  if (heard.hops <= settings_.maxHops) station.near = now;
  if (heard.inner.reason == Reason::kPacket &&
      PacketPathNames(heard.inner.packet, {"TCPIP", "TCPXX"})) {
    station.internet = now;
  }
}

void HeardTable::NoteServerPacket(const Tnc2Packet& packet, int64_t now) {
  if (PathNames(packet.path, {"TCPIP", "TCPXX"})) NoteInternet(packet.source, now);
}

TxDecision HeardTable::Decide(const Tnc2Packet& packet, int64_t now) const {
  auto no = [](Reason reason) { return TxDecision{false, reason}; };
  std::optional<Message> message = RecognizeMessage(packet.info);
  if (!message) {
    if (!IsPosition(packet.info) || !PositionOwed(packet.source, now)) {
      return no(Reason::kNotMessage);
    }
    if (PathNames(packet.path, {"TCPXX", "NOGATE", "RFONLY"})) return no(Reason::kSenderNoGate);
    const Station* sender = Lookup(packet.source);
    if (sender != nullptr && Recent(sender->rf, now)) return no(Reason::kSenderOnRf);
    if (RateReached(now)) return no(Reason::kTxRate);
    return {true, Reason::kSenderPosition};
  }
  if (PathNames(packet.path, {"TCPXX", "NOGATE", "RFONLY"})) return no(Reason::kSenderNoGate);
  const Station* addressee = Lookup(message->addressee);
  if (addressee == nullptr || !Recent(addressee->rf, now)) return no(Reason::kAddresseeNotHeard);
  if (!Recent(addressee->near, now)) return no(Reason::kAddresseeTooFar);
  if (Recent(addressee->internet, now)) return no(Reason::kAddresseeOnInternet);
  const Station* sender = Lookup(packet.source);
  if (sender != nullptr && Recent(sender->rf, now)) return no(Reason::kSenderOnRf);

  Bytes key = MessageKey(packet, *message);
  for (const Sent& sent : sent_) {
    if (sent.key == key && now - sent.at < settings_.duplicateHold) {
      return no(Reason::kDuplicateMessage);
    }
  }
  if (RateReached(now)) return no(Reason::kTxRate);
  return {true, Reason::kAddresseeLocal};
}

bool HeardTable::RateReached(int64_t now) const {
  int lastMinute = 0;
  int lastFive = 0;
  for (const Sent& sent : sent_) {
    if (now - sent.at < kMinute) ++lastMinute;
    if (now - sent.at < kFiveMinutes) ++lastFive;
  }
  return lastMinute >= settings_.perMinute || lastFive >= settings_.perFiveMinutes;
}

bool HeardTable::PositionOwed(std::string_view call, int64_t now) const {
  const Bytes key = UpperAscii(call);
  for (const Sent& owed : positionOwed_) {
    if (owed.key == key && now - owed.at < settings_.heardWithin) return true;
  }
  return false;
}

void HeardTable::RecordSent(const Tnc2Packet& packet, int64_t now) {
  std::optional<Message> message = RecognizeMessage(packet.info);
  const bool position = !message && IsPosition(packet.info);
  if (!message && !position) return;
  // Only what the duplicate hold or the five-minute limit can still see is kept.
  const int64_t keep = std::max(settings_.duplicateHold, kFiveMinutes);
  while (!sent_.empty() && now - sent_.front().at >= keep) sent_.pop_front();
  if (sent_.size() == kSentCapacity) sent_.pop_front();
  Bytes sender = UpperAscii(packet.source);
  // A position sent pays what was owed; a message sent owes its sender's next one.
  std::erase_if(positionOwed_, [&](const Sent& owed) {
    return owed.key == sender || now - owed.at >= settings_.heardWithin;
  });
  if (position) {
    // A key no message has (a message's holds NULs between its fields).
    sent_.push_back({sender, now});
    return;
  }
  sent_.push_back({MessageKey(packet, *message), now});
  if (positionOwed_.size() == kSentCapacity) positionOwed_.pop_front();
  positionOwed_.push_back({std::move(sender), now});
}

}  // namespace skyrelay::igate
