// Lines for the systemd journal. A service's stdout and stderr go to the journal as a stream
// that systemd names in JOURNAL_STREAM ("device:inode"); a line there that begins with an
// sd-daemon priority prefix ("<3>" error, "<4>" warning) is stored at that priority, so
// journalctl -p err finds a failure. Anywhere else (a terminal, a pipe, a file, stderr
// redirected inside the service) nothing is prefixed.
#pragma once

namespace skyrelay::platform::posix {

inline constexpr const char* kJournalError = "<3>";
inline constexpr const char* kJournalWarning = "<4>";

// True when `fd` is the stream JOURNAL_STREAM names (the same device and inode).
bool IsJournalStream(int fd);

// `prefix` when `fd` is the journal stream, else "".
const char* JournalPrefix(int fd, const char* prefix);

// When stderr is the journal stream, makes every line later written through stderr begin
// with `prefix`: stderr becomes a stream of ours that writes to fd 2 (glibc lets a program
// set stderr). Nothing otherwise. Call once, first thing in main.
void PrefixStderrLines(const char* prefix);

}  // namespace skyrelay::platform::posix
