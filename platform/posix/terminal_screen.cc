#include "platform/posix/terminal_screen.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string_view>

#include "util/cp437.h"

namespace skyrelay::platform::posix {

namespace {

constexpr uint8_t kBlank = 0x20;
constexpr int kLogRows = kScreenRows - 1;

bool RowIsBlank(const ScreenCells& cells, int row) {
  auto start = cells.begin() + (row - 1) * kScreenColumns;
  return std::all_of(start, start + kScreenColumns, [](uint8_t c) { return c == kBlank; });
}

// What a cell shows: its glyph in UTF-8, or without Unicode the ASCII byte or '?'.
void AppendGlyph(std::string& out, uint8_t byte, bool unicode) {
  if (unicode) {
    util::AppendUtf8(out, util::Cp437Glyph(byte));
  } else if (byte == 0) {
    out += ' ';
  } else {
    out += byte >= 0x20 && byte < 0x7F ? static_cast<char>(byte) : '?';
  }
}

size_t GlyphSize(uint8_t byte, bool unicode) {
  if (!unicode) return 1;
  std::string glyph;
  util::AppendUtf8(glyph, util::Cp437Glyph(byte));
  return glyph.size();
}

}  // namespace

std::vector<int> VisibleRows(const ScreenCells& cells, int cursorRow, int terminalRows) {
  std::vector<int> rows(static_cast<size_t>(std::max(terminalRows, 0)), 0);
  if (terminalRows >= kScreenRows) {
    for (int r = 0; r < kScreenRows; ++r) rows[static_cast<size_t>(r)] = r + 1;
    return rows;
  }
  if (terminalRows <= 0) return rows;
  rows.back() = kScreenRows;
  int newest = cursorRow <= kLogRows ? cursorRow : 1;
  for (int r = kLogRows; r > newest; --r) {
    if (!RowIsBlank(cells, r)) {
      newest = r;
      break;
    }
  }
  int logShown = terminalRows - 1;
  int bottom = std::clamp(newest, std::min(logShown, kLogRows), kLogRows);
  for (int t = 0; t < logShown; ++t) rows[static_cast<size_t>(t)] = bottom - logShown + 1 + t;
  return rows;
}

std::string EnterFullScreen(const TerminalCapabilities& terminal, int rows) {
  std::string out = terminal.enterFullScreen;
  if (terminal.scrollRegion && rows > 0) out += terminal.scrollRegion(0, rows - 1);
  out += terminal.attributesOff;
  out += terminal.insertOff;
  if (terminal.autoMargin) out += terminal.autoMarginOn;
  return out;
}

std::string LeaveFullScreen(const TerminalCapabilities& terminal, int rows) {
  std::string out = terminal.moveTo(std::max(rows - 1, 0), 0);
  out += terminal.leaveFullScreen;
  // The alternate screen's end may leave the cursor anywhere on the row the shell gets back.
  out += '\r';
  out += terminal.keypadOff;
  return out;
}

std::string RenderUpdate(const TerminalCapabilities& terminal, bool unicode,
                         const ScreenCells& cells, int cursorRow, int cursorColumn,
                         TerminalView& view) {
  std::string out;
  const size_t size = static_cast<size_t>(kScreenRows * kScreenColumns);
  if (!view.known || view.cells.size() != size) {
    out += terminal.attributesOff;
    out += terminal.clearScreen;
    // A cleared screen shows blanks; without a way to clear, every cell is drawn.
    view.cells.assign(size, terminal.clearScreen.empty() ? TerminalView::kUnknown : kBlank);
    view.cursorRow = view.cursorColumn = -1;
    view.known = true;
  }
  const int shownRows = std::min(view.rows, kScreenRows);
  const int shownColumns = std::min(view.columns, kScreenColumns);
  // Writing the bottom-right cell of a terminal whose margins wrap at once scrolls it.
  const bool cornerScrolls = terminal.autoMargin && !terminal.wrapDeferred &&
                             shownRows == view.rows && shownColumns == view.columns;
  // Puts the cursor on (`row`, `column`): where it is on that row to the left already, the
  // cells between are written again when that is shorter than a move.
  auto place = [&](int row, int column) {
    if (view.cursorRow == row && view.cursorColumn == column) return;
    std::string move = terminal.moveTo(row, column);
    if (view.cursorRow == row && view.cursorColumn >= 0 && view.cursorColumn < column &&
        row < shownRows && column <= shownColumns) {
      const uint16_t* shown = view.cells.data() + row * kScreenColumns;
      size_t gap = 0;
      for (int c = view.cursorColumn; c < column && gap <= move.size(); ++c) {
        gap = shown[c] == TerminalView::kUnknown
                  ? SIZE_MAX
                  : gap + GlyphSize(static_cast<uint8_t>(shown[c]), unicode);
      }
      if (gap <= move.size()) {
        for (int c = view.cursorColumn; c < column; ++c) {
          AppendGlyph(out, static_cast<uint8_t>(shown[c]), unicode);
        }
        move.clear();
      }
    }
    out += move;
    view.cursorRow = row;
    view.cursorColumn = column;
  };
  const std::vector<int> visible = VisibleRows(cells, cursorRow, view.rows);
  int cursorLine = -1;
  for (int t = 0; t < shownRows; ++t) {
    const int row = visible[static_cast<size_t>(t)];
    if (row == cursorRow) cursorLine = t;
    const uint8_t* source = cells.data() + (row - 1) * kScreenColumns;
    uint16_t* shown = view.cells.data() + t * kScreenColumns;
    for (int column = 0; column < shownColumns; ++column) {
      const uint8_t cell = source[column];
      if (shown[column] == cell) continue;
      const bool corner = cornerScrolls && t == shownRows - 1 && column == shownColumns - 1;
      if (corner && (terminal.autoMarginOff.empty() || terminal.autoMarginOn.empty())) {
        continue;  // left as it is rather than scroll the whole screen
      }
      place(t, column);
      if (corner) out += terminal.autoMarginOff;
      AppendGlyph(out, cell, unicode);
      if (corner) out += terminal.autoMarginOn;
      shown[column] = cell;
      view.cursorColumn = column + 1;
      // In the last column the cursor waits to wrap, or has wrapped: where it is is unknown.
      if (column + 1 >= view.columns) view.cursorRow = view.cursorColumn = -1;
    }
  }
  if (cursorLine < 0) cursorLine = shownRows - 1;
  place(std::max(cursorLine, 0), std::clamp(cursorColumn - 1, 0, std::max(view.columns - 1, 0)));
  return out;
}

std::string WithoutPadding(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '$' && i + 1 < text.size() && text[i + 1] == '<') {
      size_t j = i + 2;
      bool digits = false;
      while (j < text.size() && (std::isdigit(static_cast<unsigned char>(text[j])) ||
                                 text[j] == '.' || text[j] == '*' || text[j] == '/')) {
        digits = digits || std::isdigit(static_cast<unsigned char>(text[j]));
        ++j;
      }
      if (digits && j < text.size() && text[j] == '>') {
        i = j;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

}  // namespace skyrelay::platform::posix
