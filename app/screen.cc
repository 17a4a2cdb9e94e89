#include "app/screen.h"

#include <algorithm>

namespace skyrelay::app {

using platform::kScreenColumns;
using platform::kScreenRows;

namespace {
constexpr int kLogRows = 24;
constexpr uint8_t kBlank = 0x20;
}  // namespace

Screen::Screen(platform::Display& display) : display_(display) { Clear(); }

void Screen::Clear() {
  cells_.fill(kBlank);
  row_ = 1;
  column_ = 1;
  lineOpen_ = false;
  lineText_.clear();
  dirty_ = true;
}

Bytes Screen::RowText(int row) const {
  const auto* start = cells_.data() + (row - 1) * kScreenColumns;
  return Bytes(reinterpret_cast<const char*>(start), kScreenColumns);
}

void Screen::BeginLogicalLine() {
  if (lineOpen_) return;
  lineOpen_ = true;
  // Line mode shows what already stands on the row before the line (normally the clock).
  int before = std::min(column_, kScreenColumns + 1) - 1;
  lineText_ = RowText(row_).substr(0, before);
}

void Screen::NextRow() {
  if (row_ >= kLogRows) {
    // Rows 1-24 scroll up; row 25, the command row, never moves.
    std::copy(cells_.begin() + kScreenColumns, cells_.begin() + kLogRows * kScreenColumns,
              cells_.begin());
    std::fill(cells_.begin() + (kLogRows - 1) * kScreenColumns,
              cells_.begin() + kLogRows * kScreenColumns, kBlank);
    row_ = kLogRows;
  } else {
    ++row_;
  }
  column_ = 1;
}

void Screen::WriteText(std::string_view text) {
  if (text.empty()) return;
  BeginLogicalLine();
  lineText_.append(text);
  for (char c : text) {
    if (column_ > kScreenColumns) NextRow();
    cells_[(row_ - 1) * kScreenColumns + (column_ - 1)] = static_cast<uint8_t>(c);
    ++column_;
  }
  dirty_ = true;
}

void Screen::EndLine() {
  BeginLogicalLine();
  display_.LineEnded(lineText_);
  lineOpen_ = false;
  lineText_.clear();
  NextRow();
  dirty_ = true;
}

void Screen::WriteLine(std::string_view text) {
  WriteText(text);
  EndLine();
}

void Screen::MoveTo(int row, int column) {
  row_ = std::clamp(row, 1, kScreenRows);
  column_ = std::clamp(column, 1, kScreenColumns);
  // Text written after a cursor move starts a new console line; what it ends up next to is
  // read from the cells again.
  lineOpen_ = false;
  lineText_.clear();
  dirty_ = true;
}

void Screen::Present() {
  if (dirty_) {
    dirty_ = false;
    display_.Present(cells_, row_, column());
  }
  display_.Flush();
}

}  // namespace skyrelay::app
