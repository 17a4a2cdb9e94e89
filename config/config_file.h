// Reading SKYRELAY.INI into the parameter table: the line rules, the echo of every line and
// the split of a line into key and value at its first blank. The caller reads the file.
#pragma once

#include <string_view>
#include <utility>
#include <vector>

#include "config/parameter_table.h"
#include "util/bytes.h"

namespace skyrelay::config {

// True when the file begins with the UTF-8 byte-order mark EF BB BF, which some editors
// write; the reader skips it.
bool StartsWithByteOrderMark(std::string_view contents);
// The lines of the file: CR LF is one line end, and so is a CR or an LF on its own (LF CR is
// two, with an empty line between), so files written on DOS, Linux or an old Mac all read
// alike. NUL is dropped, the first Ctrl-Z ends the file, a byte-order mark at its very start
// is skipped.
std::vector<Bytes> SplitConfigLines(std::string_view contents);
// Key and value, both upper-cased, split at the first blank; both empty when the line has no
// blank or begins with one.
std::pair<Bytes, Bytes> SplitKeyValue(std::string_view line);
// Reads the contents of SKYRELAY.INI into `table`, each line's key taking its value; returns
// the console lines: "READING SKYRELAY.INI FILE", then every line as read, indented.
std::vector<Bytes> ReadConfiguration(std::string_view contents, ParameterTable& table);

}  // namespace skyrelay::config
