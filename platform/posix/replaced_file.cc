// Compiled for size: this code runs at start-up or now and then, off the path a heard frame takes.
#include "platform/posix/replaced_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/posix/file_fix.h"
#include "platform/posix/replace_file.h"

namespace skyrelay::platform::posix {

namespace {

Failure CannotWrite(const std::string& path, int error) {
  return Failure{"Cannot write the metrics file",
                 path + ": " + std::strerror(error) + ": " + FixForFile(error, "--metrics")};
}

}  // namespace

PosixReplacedFile::Opened PosixReplacedFile::Open(const std::string& path) {
  Opened opened;
  struct stat st {};
  if (path.empty() || path.back() == '/') {
    opened.failure = CannotWrite(path, EISDIR);
    return opened;
  }
  if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    opened.failure = CannotWrite(path, EISDIR);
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
  std::optional<std::string> reason = ReplaceFile(path_, contents);
  if (!reason) return std::nullopt;
  return Failure{*reason, path_};
}

}  // namespace skyrelay::platform::posix
