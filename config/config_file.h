// Reading SKYRELAY.INI into the parameter table: the line rules, the echo of every line and
// the split of a line into key and value at its first blank.
#pragma once

#include <string_view>
#include <utility>
#include <vector>

#include "util/bytes.h"

namespace skyrelay::app {
struct Station;
}

namespace skyrelay::config {

// The lines of the file: CR ends a line (an LF right after it belongs to the line end), a
// lone LF is an ordinary byte and so is a CR right after it, NUL is dropped, the first Ctrl-Z
// ends the file.
std::vector<Bytes> SplitConfigLines(std::string_view contents);
// Key and value, both upper-cased, split at the first blank; both empty when the line has no
// blank or begins with one.
std::pair<Bytes, Bytes> SplitKeyValue(std::string_view line);
// Opens SKYRELAY.INI, shows "READING SKYRELAY.INI FILE" and every line, assigns each key.
// A missing file ends the station with "File not found".
void LoadConfiguration(app::Station& st);

}  // namespace skyrelay::config
