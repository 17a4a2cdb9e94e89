#include "app/aprs_is_port.h"

#include <climits>

#include "util/escape.h"

namespace skyrelay::app {

namespace {

// The most bytes of a server's text a console line or a record carries.
constexpr size_t kMaxShownServerText = 64;

std::string Shown(std::string_view text) { return util::EscapedExcerpt(text, kMaxShownServerText); }

std::string Seconds(int64_t nanos) { return std::to_string((nanos + 999'999'999) / 1'000'000'000); }

}  // namespace

AprsIsPort::AprsIsPort(std::unique_ptr<platform::SerialLink> link, std::string_view down,
                       Bytes login, std::string server, int passcode, int64_t nowNanos,
                       int64_t heartbeatTimeoutNanos)
    : link_(std::move(link)),
      login_(std::move(login)),
      server_(std::move(server)),
      passcode_(passcode),
      heartbeatTimeout_(heartbeatTimeoutNanos),
      lastLineAt_(nowNanos) {
  announceUp_ = down.empty() && link_->Up();
}

AprsIsPort::~AprsIsPort() { Close(); }

void AprsIsPort::Close() {
  if (link_) link_->Close();
  up_ = false;
  verified_ = false;
  announceUp_ = false;
}

bool AprsIsPort::SendLine(std::string_view line) {
  const bool fits = line.size() <= igate::kMaxLineLength &&
                    line.find_first_of("\r\n") == std::string_view::npos &&
                    outgoingBytes_ + line.size() + 2 <= kMaxInternetOutgoing;
  if (!Up() || !fits) {
    ++counts_.notSent;
    return false;
  }
  Bytes bytes(line);
  bytes += "\r\n";
  outgoingBytes_ += bytes.size();
  outgoing_.push_back(std::move(bytes));
  Flush();
  return true;
}

void AprsIsPort::Flush() {
  while (!outgoing_.empty()) {
    const Bytes& front = outgoing_.front();
    platform::WriteResult r = link_->Write(std::string_view(front).substr(frontSent_));
    frontSent_ += r.taken;
    if (frontSent_ < front.size()) break;
    outgoingBytes_ -= front.size();
    outgoing_.pop_front();
    loginQueued_ = false;  // the login is always the first line
    frontSent_ = 0;
  }
  link_->WaitForRoom(!outgoing_.empty());
}

int64_t AprsIsPort::WakeAt() const {
  if (announceUp_) return 0;
  return up_ ? lastLineAt_ + heartbeatTimeout_ : INT64_MAX;
}

InternetLineCounts AprsIsPort::TakeCounts() {
  InternetLineCounts taken = counts_;
  counts_ = {};
  return taken;
}

void AprsIsPort::Connected(int64_t nowNanos) {
  up_ = true;
  answered_ = false;
  verified_ = false;
  line_.clear();
  overlong_ = false;
  lastLineAt_ = nowNanos;
  outgoing_.clear();
  frontSent_ = 0;
  outgoingBytes_ = login_.size();
  outgoing_.push_back(login_);
  loginQueued_ = true;
  Flush();
}

void AprsIsPort::Lost() {
  up_ = false;
  answered_ = false;
  verified_ = false;
  line_.clear();
  overlong_ = false;
  // What waited for the old connection is not sent on the next: the login is the first line
  // of every connection. The lines among it that were the station's are counted unsent.
  counts_.notSent += outgoing_.size() - (loginQueued_ ? 1 : 0);
  loginQueued_ = false;
  outgoing_.clear();
  frontSent_ = 0;
  outgoingBytes_ = 0;
  link_->WaitForRoom(false);
}

InternetHappening AprsIsPort::Poll(int64_t nowNanos, size_t& budget) {
  InternetHappening h;
  if (announceUp_) {
    announceUp_ = false;
    Connected(nowNanos);
    h.kind = InternetHappening::Kind::kUp;
    h.detail = server_;
    return h;
  }
  if (up_ && nowNanos - lastLineAt_ >= heartbeatTimeout_) {
    link_->Drop("no line from the server in " + Seconds(heartbeatTimeout_) + " s");
  }
  for (;;) {
    if (budget == 0) {
      h.kind = InternetHappening::Kind::kMore;
      return h;
    }
    platform::ReadResult r = link_->Read();
    switch (r.status) {
      case platform::ReadResult::Status::kNone:
        return h;
      case platform::ReadResult::Status::kBack:
        Connected(nowNanos);
        h.kind = InternetHappening::Kind::kUp;
        h.detail = server_;
        return h;
      case platform::ReadResult::Status::kLost:
      case platform::ReadResult::Status::kError: {
        const bool wasUp = up_;
        Lost();
        if (!wasUp) continue;  // said once, for the connection that was up
        h.kind = InternetHappening::Kind::kLost;
        h.detail = r.failure.detail.empty() ? r.failure.message : r.failure.detail;
        return h;
      }
      case platform::ReadResult::Status::kByte:
        break;
    }
    --budget;
    if (!up_) continue;
    const char c = static_cast<char>(r.byte);
    if (c == '\n') {
      h = TakeLine(nowNanos);
      if (h.kind != InternetHappening::Kind::kNone) return h;
      continue;
    }
    if (overlong_) continue;
    // The line and its CR fill at most kMaxLineLength + 1 bytes; one more and it is too long.
    if (line_.size() > igate::kMaxLineLength) {
      overlong_ = true;
      line_.clear();
      continue;
    }
    line_.push_back(c);
  }
}

InternetHappening AprsIsPort::TakeLine(int64_t nowNanos) {
  InternetHappening h;
  lastLineAt_ = nowNanos;
  if (overlong_) {
    overlong_ = false;
    ++counts_.tooLong;
    return h;
  }
  igate::ServerLine parsed = igate::ParseServerLine(line_);
  line_.clear();
  switch (parsed.kind) {
    case igate::Reason::kPacket:
      ++counts_.packets;
      h.kind = InternetHappening::Kind::kPacket;
      h.packet = std::move(parsed.packet);
      break;
    case igate::Reason::kLogresp:
      ++counts_.comments;
      if (answered_) break;
      answered_ = true;
      // A login with passcode -1 only reads, whatever the server says of it.
      verified_ = parsed.logresp.verified && passcode_ != -1;
      h.kind = InternetHappening::Kind::kAnswered;
      h.answer = std::move(parsed.logresp);
      break;
    case igate::Reason::kComment:
      ++counts_.comments;
      break;
    case igate::Reason::kLineTooLong:
      ++counts_.tooLong;
      break;
    case igate::Reason::kBadAddress:
      ++counts_.badAddress;
      break;
    default:
      ++counts_.notTnc2;
      break;
  }
  return h;
}

namespace {

// The heads of the link's console lines, for the lines and for their reader alike.
constexpr std::string_view kUpHead = "LINK UP: ";
constexpr std::string_view kLoginHead = "LOGIN ";
constexpr std::string_view kVerifiedWord = "VERIFIED: ";
constexpr std::string_view kUnverifiedWord = "UNVERIFIED: ";
constexpr std::string_view kLostHead = "LINK LOST, RECONNECTING: ";

}  // namespace

Bytes InternetEventLine(const InternetEvent& event) {
  Bytes line(kInternetLineHead);
  switch (event.state) {
    case InternetEvent::State::kUp:
      line += kUpHead;
      line += Shown(event.detail) + ", LOGIN " + Shown(event.call) + " SENT";
      return line;
    case InternetEvent::State::kVerified:
    case InternetEvent::State::kUnverified: {
      const bool verified = event.state == InternetEvent::State::kVerified;
      line += kLoginHead;
      line += verified ? kVerifiedWord : kUnverifiedWord;
      line += Shown(event.call);
      if (!event.detail.empty()) line += " BY " + Shown(event.detail);
      if (!verified) line += ": RECEIVE ONLY";
      return line;
    }
    case InternetEvent::State::kLost:
      break;
  }
  line += kLostHead;
  line += Shown(event.detail);
  return line;
}

std::optional<InternetEvent::State> InternetEventStateOf(std::string_view line) {
  if (!line.starts_with(kInternetLineHead)) return std::nullopt;
  line.remove_prefix(kInternetLineHead.size());
  if (line.starts_with(kUpHead)) return InternetEvent::State::kUp;
  if (line.starts_with(kLostHead)) return InternetEvent::State::kLost;
  if (line.starts_with(kLoginHead)) {
    line.remove_prefix(kLoginHead.size());
    if (line.starts_with(kVerifiedWord)) return InternetEvent::State::kVerified;
    if (line.starts_with(kUnverifiedWord)) return InternetEvent::State::kUnverified;
  }
  return std::nullopt;
}

Bytes InternetReadOnlyLine(std::string_view call) {
  return Bytes(kInternetLineHead) + "PASSCODE -1 FOR " + Shown(call) +
         ": RECEIVE ONLY, NOTHING GATED TO APRS-IS";
}

}  // namespace skyrelay::app
