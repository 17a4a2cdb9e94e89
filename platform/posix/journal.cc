// Compiled for size: this code runs at start-up or now and then, off the path a heard frame takes.
#include "platform/posix/journal.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace skyrelay::platform::posix {

namespace {

// The stream behind the replaced stderr: whether the next byte begins a line, and the prefix.
struct PrefixedStderr {
  const char* prefix;
  bool lineStart = true;
};

bool WriteAll(const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = write(STDERR_FILENO, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

ssize_t WritePrefixed(void* cookie, const char* data, size_t size) {
  auto* stream = static_cast<PrefixedStderr*>(cookie);
  size_t done = 0;
  while (done < size) {
    if (stream->lineStart && !WriteAll(stream->prefix, std::strlen(stream->prefix))) return -1;
    const void* newline = std::memchr(data + done, '\n', size - done);
    size_t end = newline ? static_cast<size_t>(static_cast<const char*>(newline) - data) + 1 : size;
    if (!WriteAll(data + done, end - done)) return -1;
    stream->lineStart = newline != nullptr;
    done = end;
  }
  return static_cast<ssize_t>(size);
}

}  // namespace

bool IsJournalStream(int fd) {
  const char* named = std::getenv("JOURNAL_STREAM");
  if (!named) return false;
  unsigned long long device = 0, inode = 0;
  char tail = 0;
  if (std::sscanf(named, "%llu:%llu%c", &device, &inode, &tail) != 2) return false;
  struct stat st {};
  if (fstat(fd, &st) != 0) return false;
  return static_cast<unsigned long long>(st.st_dev) == device &&
         static_cast<unsigned long long>(st.st_ino) == inode;
}

const char* JournalPrefix(int fd, const char* prefix) { return IsJournalStream(fd) ? prefix : ""; }

void PrefixStderrLines(const char* prefix) {
  if (!IsJournalStream(STDERR_FILENO)) return;
  // Owned by the new stream, which lives as long as the program (it is stderr).
  auto* stream = new PrefixedStderr{prefix};
  cookie_io_functions_t functions{};
  functions.write = WritePrefixed;
  functions.close = [](void* cookie) {
    delete static_cast<PrefixedStderr*>(cookie);
    return 0;
  };
  std::FILE* replaced = fopencookie(stream, "w", functions);
  if (!replaced) {
    delete stream;
    return;
  }
  setvbuf(replaced, nullptr, _IOLBF, 0);
  stderr = replaced;
}

}  // namespace skyrelay::platform::posix
