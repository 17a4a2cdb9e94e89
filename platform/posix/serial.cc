#include "platform/posix/serial.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <optional>

#include "platform/posix/device_advice.h"
#include "platform/posix/device_probe.h"

#include "platform/posix/tcp_link.h"
#include "util/failure_text.h"

namespace skyrelay::platform::posix {

namespace {

std::string Reason(int error) { return std::strerror(error); }

// One open serial device. Reads are buffered here and handed out one byte per call.
class PosixSerialLink : public SerialLink, public WaitSource {
 public:
  PosixSerialLink(PosixEvents& events, int fd, std::string name)
      : events_(events), fd_(fd), name_(std::move(name)) {
    events_.Add(this);
  }
  ~PosixSerialLink() override { Close(); }

  ReadResult Read() override {
    ReadResult result;
    if (fd_ < 0) return result;
    if (next_ == filled_) {
      // Nothing is read until a poll reports the line again once a read has emptied it.
      if (!mayRead_) return result;
      ssize_t n;
      do {
        n = read(fd_, buffer_, sizeof buffer_);
      } while (n < 0 && errno == EINTR);
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        mayRead_ = false;
        return result;
      }
      if (n <= 0) {
        // EIO or end of file: the line hung up (adapter unplugged, the pty's other side
        // closed). Any other read error is reported the same way, with its reason.
        result.status = ReadResult::Status::kError;
        result.failure = {text::kDeviceIoError,
                          name_ + ": " + (n == 0 ? "hung up" : Reason(errno))};
        return result;
      }
      next_ = 0;
      filled_ = static_cast<size_t>(n);
      mayRead_ = filled_ == sizeof buffer_;  // a short read took everything waiting
    }
    result.status = ReadResult::Status::kByte;
    result.byte = buffer_[next_++];
    return result;
  }

  WriteResult Write(std::string_view bytes) override {
    WriteResult result;
    if (fd_ < 0) {
      result.failure = Failure{text::kDeviceIoError, name_ + ": not open"};
      return result;
    }
    // Never waits: what the transmit buffer does not take now is left to the caller, who
    // keeps it queued and asks for a wake-up when there is room (WaitForRoom).
    while (result.taken < bytes.size()) {
      ssize_t n = write(fd_, bytes.data() + result.taken, bytes.size() - result.taken);
      if (n > 0) {
        result.taken += static_cast<size_t>(n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n == 0 || errno == EAGAIN || errno == EWOULDBLOCK) break;  // full: try again later
      result.failure = Failure{text::kDeviceIoError, name_ + ": " + Reason(errno)};
      break;
    }
    return result;
  }

  void WaitForRoom(bool wanted) override { wantsRoom_ = wanted; }

  void Close() override {
    if (fd_ < 0) return;
    events_.Remove(this);
    ioctl(fd_, TIOCNXCL);
    close(fd_);  // also lets go of the lock
    fd_ = -1;
  }

  int WaitFd() const override { return fd_; }
  int WriteWaitFd() const override { return wantsRoom_ ? fd_ : -1; }
  bool Pending() const override { return next_ < filled_; }
  size_t Buffered() const override { return filled_ - next_; }
  void Polled(bool reported) override { mayRead_ = reported; }

 private:
  PosixEvents& events_;
  int fd_;
  std::string name_;
  unsigned char buffer_[4096];
  size_t next_ = 0;
  size_t filled_ = 0;
  bool mayRead_ = true;  // false from a read that emptied the fd until a poll reports it
  bool wantsRoom_ = false;  // bytes wait to go out: the wait polls the fd for POLLOUT too
};

// The termios speed constant for `baud` (75 to 19200 of the PC driver's list); 0 for any
// other rate.
speed_t BaudConstant(int baud) {
  switch (baud) {
    case 75: return B75;
    case 110: return B110;
    case 150: return B150;
    case 300: return B300;
    case 600: return B600;
    case 1200: return B1200;
    case 1800: return B1800;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    default: return 0;
  }
}


}  // namespace

std::string ComDevicePath(int comNumber) {
  std::string local = "./COM" + std::to_string(comNumber);
  struct stat st {};
  if (lstat(local.c_str(), &st) == 0) return local;
  return comNumber == 1 ? "/dev/ttyS0" : "/dev/ttyS1";
}

OpenResult PosixSerialPorts::Open(int comNumber, int baud) {
  OpenResult result;
  const std::string com = "COM" + std::to_string(comNumber);
  const std::string path = ComDevicePath(comNumber);
  // What lies behind the name decides first, in the words the configuration check uses too:
  // a directory, a plain file, /dev/null or the station's own terminal is refused unopened.
  const DeviceFacts facts = ProbeDevice(path);
  // A link that names a KISS TCP server: no device, and the rate means nothing to it.
  if (facts.link && IsTcpTarget(facts.linkTarget)) {
    return OpenTcpLink(events_, comNumber, facts.linkTarget);
  }
  const std::string name = DeviceName(facts, comNumber);
  speed_t speed = BaudConstant(baud);
  if (speed == 0) {
    result.failure = {text::kBadFileName, name + ": " + std::to_string(baud) + " baud"};
    return result;
  }
  if (std::optional<Failure> refused = RefuseDevice(facts, comNumber)) {
    result.failure = *refused;
    return result;
  }
  int fd = open(path.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    int error = errno;
    result.failure = OpenFailure(error, facts, comNumber);
    return result;
  }
  termios t{};
  if (!isatty(fd) || tcgetattr(fd, &t) != 0) {
    close(fd);
    result.failure = {text::kDeviceUnavailable, name + ": not a serial device: point " + com +
                                                " at the TNC's serial device or pty"};
    return result;
  }
  // Exclusive use where the device allows it: a second program cannot open it meanwhile.
  // TIOCEXCL does not stop root, so an exclusive lock is taken too: a second copy of the
  // station (or any program that locks its device) fails here instead of transmitting
  // alongside the first.
  ioctl(fd, TIOCEXCL);
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int error = errno == EWOULDBLOCK ? EBUSY : errno;
    ioctl(fd, TIOCNXCL);
    close(fd);
    result.failure = OpenFailure(error, facts, comNumber);
    return result;
  }
  cfmakeraw(&t);
  t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
  t.c_cflag |= CS8 | CLOCAL | CREAD;
  // VMIN 1 keeps a non-blocking read with nothing waiting at EAGAIN; 0 would read as
  // end-of-file and look like a hang-up.
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  cfsetspeed(&t, speed);
  if (tcsetattr(fd, TCSANOW, &t) != 0) {
    int error = errno;
    ioctl(fd, TIOCNXCL);
    close(fd);
    result.failure = {Reason(error), name + ": setting 8N1 at " + std::to_string(baud) + " baud"};
    return result;
  }
  result.link = std::make_unique<PosixSerialLink>(events_, fd, name);
  return result;
}

OpenResult PosixSerialPorts::OpenInternet(const std::string& host, const std::string& port) {
  const std::string name =
      (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" + port;
  return OpenTcpStream(events_, name, TcpAddress{host, port});
}

}  // namespace skyrelay::platform::posix
