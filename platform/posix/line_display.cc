#include "platform/posix/line_display.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "util/cp437.h"

namespace skyrelay::platform::posix {

void LineDisplay::LineEnded(std::string_view text) {
  if (broken_) return;
  std::string out = util::Cp437ToUtf8(text);
  out += '\n';
  std::string_view rest(out);
  while (!rest.empty()) {
    ssize_t n = write(fd_, rest.data(), rest.size());
    if (n > 0) {
      rest.remove_prefix(static_cast<size_t>(n));
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p{fd_, POLLOUT, 0};
      poll(&p, 1, -1);  // a non-blocking stdout handed to us: wait for the reader
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      broken_ = true;
      return;
    }
  }
}

}  // namespace skyrelay::platform::posix
