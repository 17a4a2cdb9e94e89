// What stands at the path of a file the station writes besides its console, and the rules
// for such paths: the metrics file replaces only a regular file (or makes a new one), the
// event log never follows a link, and the two never name one file. The station's start-up
// and its writes share these checks.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/failure.h"

namespace skyrelay::platform::posix {

enum class FileKind {
  kAbsent,
  kRegular,
  kDirectory,
  kSymlink,
  kFifo,
  kSocket,
  kCharDevice,
  kBlockDevice,
  kUnknown,  // lstat failed for another reason than a missing file, or a kind not above
};

// What lstat finds at `path` (a link is not followed). When lstat fails for another reason
// than a missing file, the kind is kUnknown and `error` (when given) gets lstat's errno.
FileKind KindAt(const std::string& path, int* error = nullptr);

// The kind as a phrase: "a FIFO", "a character device", ... ("nothing" for kAbsent).
std::string_view KindName(FileKind kind);

// Whether a file written whole and renamed into place may go to a path holding this: only
// a regular file or nothing. A rename over anything else would put a regular file where a
// device, a FIFO, a socket or a link stood (the link itself, not what it names).
bool Replaceable(FileKind kind);

// Why the kind is refused and what to do, for the file given with `option` ("--metrics"):
// "is a FIFO, not a regular file: name a regular file, or a new one, with --metrics".
std::string KindRefusal(FileKind kind, std::string_view option);

// True when `a` and `b` name one file: the same text, the same device and inode when both
// exist (a link followed), or the same name in the same directory once the directory's
// links, "." and ".." are resolved.
bool SameFile(const std::string& a, const std::string& b);

// The refusal when the event log and the metrics file would be one file (each update of the
// metrics would replace the log); nothing when they are apart or one is not given ("").
std::optional<Failure> OneFileForEventsAndMetrics(const std::string& events,
                                                  const std::string& metrics);

}  // namespace skyrelay::platform::posix
