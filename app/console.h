// The operator console: the one-line command editor on row 25 and its commands (END, HELP,
// parameter queries).
#pragma once

#include <cstddef>

#include "util/bytes.h"

namespace skyrelay::app {

struct Station;

// The most bytes the command buffer takes. Keys that would pass it are not added (they are
// still returned, so F10 stops the station): keys read from a file or pipe that never brings
// an Enter cannot grow the buffer, and each redraw of the command row, without bound.
inline constexpr size_t kMaxCommandBytes = 1024;

// Takes at most one key and edits or runs the command; returns the key (empty when none).
Bytes PollKeyboard(Station& st);
// Runs commandBuffer (Enter).
void RunCommand(Station& st);
// Row 25: "CMD:", the buffer and one blank; the log cursor is kept.
void DrawCommandRow(Station& st);
// Row 25: 79 blanks; the log cursor is kept.
void ClearCommandRow(Station& st);

}  // namespace skyrelay::app
