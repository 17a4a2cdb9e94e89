// Replacing a file whole, for pages and snapshots that readers pick up at any moment: the new
// contents go to a fresh temporary file that mkstemp makes in the target's directory (a name
// nobody held, so a planted link is never followed) and are renamed over the target, so a
// reader sees the old file or the new one, never half of either. Only a regular file is
// replaced: a device, a FIFO, a socket, a directory or a link found at the target just
// before the rename is left where it is and the write fails.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

namespace skyrelay::platform::posix {

// Writes `contents` to `path` through a temporary ".NAME.XXXXXX" beside it. The new file
// gets `mode`, or without one 0666 less the umask, as a plain create would. On failure the
// target is left as it was, no temporary file remains, and the result is the reason
// ("cannot write PATH: ...", "cannot replace PATH: is a FIFO, not a regular file").
std::optional<std::string> ReplaceFile(const std::string& path, std::string_view contents,
                                       std::optional<mode_t> mode = std::nullopt);

}  // namespace skyrelay::platform::posix
