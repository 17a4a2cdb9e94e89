// Compiled for size: this code runs at start-up or now and then, off the path a heard frame takes.
#include "platform/posix/replaced_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/posix/file_checks.h"
#include "platform/posix/file_fix.h"
#include "platform/posix/replace_file.h"
#include "util/failure_text.h"

namespace skyrelay::platform::posix {

namespace {

// node_exporter runs as a user of its own: the file must be readable by others whatever the
// station's umask (the service's is 0077). Its counts are no secret.
constexpr mode_t kMode = 0644;

Failure CannotWrite(const std::string& path, int error) {
  return Failure{text::kCannotWriteMetrics,
                 path + ": " + std::strerror(error) + ": " + FixForFile(error, "--metrics")};
}

}  // namespace

PosixReplacedFile::Opened PosixReplacedFile::Open(const std::string& path) {
  Opened opened;
  if (path.empty() || path.back() == '/') {
    opened.failure = CannotWrite(path, EISDIR);
    return opened;
  }
  // Each write renames a new regular file over the path: whatever else stands there (a
  // device, a FIFO, a socket, a link) would be replaced by it.
  FileKind kind = KindAt(path);
  if (kind == FileKind::kDirectory) {
    opened.failure = CannotWrite(path, EISDIR);
    return opened;
  }
  if (kind != FileKind::kUnknown && !Replaceable(kind)) {
    opened.failure = Failure{text::kCannotWriteMetrics,
                             path + ": " + KindRefusal(kind, "--metrics")};
    return opened;
  }
  // The directory must take the temporary file every write makes beside the target.
  size_t slash = path.rfind('/');
  std::string probe =
      (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + ".skyrelay.XXXXXX";
  int fd = mkostemp(probe.data(), O_CLOEXEC);
  if (fd < 0) {
    opened.failure = CannotWrite(path, errno);
    return opened;
  }
  close(fd);
  unlink(probe.c_str());
  opened.file.reset(new PosixReplacedFile(path));
  return opened;
}

std::optional<Failure> PosixReplacedFile::Replace(std::string_view contents) {
  std::optional<std::string> reason = ReplaceFile(path_, contents, kMode);
  if (!reason) return std::nullopt;
  return Failure{*reason, path_};
}

}  // namespace skyrelay::platform::posix
