// Compiled for size: this code runs at start-up or now and then, off the path a heard frame takes.
#include "config/config_file.h"

#include "config/parameter_table.h"
#include "util/console_text.h"

namespace skyrelay::config {

namespace {
constexpr char kLf = '\n';
constexpr char kCtrlZ = '\x1A';
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
}  // namespace

bool StartsWithByteOrderMark(std::string_view contents) {
  return contents.substr(0, kByteOrderMark.size()) == kByteOrderMark;
}

std::vector<Bytes> SplitConfigLines(std::string_view contents) {
  // The mark would otherwise glue itself to the first key (MYCALL would be no setting).
  if (StartsWithByteOrderMark(contents)) contents.remove_prefix(kByteOrderMark.size());
  size_t end = contents.find(kCtrlZ);
  if (end != std::string_view::npos) contents = contents.substr(0, end);
  // NUL bytes are dropped from the stream before it is cut into lines.
  Bytes stream;
  stream.reserve(contents.size());
  for (char c : contents) {
    if (c != '\0') stream.push_back(c);
  }

  std::vector<Bytes> lines;
  Bytes line;
  bool open = false;  // bytes have been read since the last line end
  for (size_t i = 0; i < stream.size(); ++i) {
    char c = stream[i];
    if (c == kCr || c == kLf) {
      lines.push_back(std::move(line));
      line.clear();
      open = false;
      // An LF straight after a CR is part of the same line end; a CR after an LF is not.
      if (c == kCr && i + 1 < stream.size() && stream[i + 1] == kLf) ++i;
      continue;
    }
    line.push_back(c);
    open = true;
  }
  if (open) lines.push_back(std::move(line));
  return lines;
}

std::pair<Bytes, Bytes> SplitKeyValue(std::string_view line) {
  size_t blank = line.find(' ');
  if (blank == std::string_view::npos || blank == 0) return {};
  return {UpperAscii(line.substr(0, blank)), UpperAscii(line.substr(blank + 1))};
}

std::vector<Bytes> ReadConfiguration(std::string_view contents, ParameterTable& table) {
  std::vector<Bytes> shown{text::kReadingFile};
  for (const Bytes& line : SplitConfigLines(contents)) {
    shown.push_back(text::kListingIndent + line);
    auto [key, value] = SplitKeyValue(line);
    AssignParameter(table, key, value);
  }
  return shown;
}

}  // namespace skyrelay::config
