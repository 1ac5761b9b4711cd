// What a person sees on the screen, kept to compare with later: after a
// redraw the screen must look the same, cell for cell.
#pragma once

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "pty_session.h"

namespace e2e {

// Everything a person sees: each cell with its colours, and the cursor.
struct Snapshot {
  int rows = 0;
  int columns = 0;
  std::vector<Cell> cells;
  Pos cursor;
};

inline Snapshot snapshot(const PtySession& s) {
  Snapshot shot{s.screen().rows(), s.screen().cols(), {}, s.cursor()};
  for (int row = 1; row <= shot.rows; ++row) {
    for (int column = 1; column <= shot.columns; ++column) shot.cells.push_back(s.cell(row, column));
  }
  return shot;
}

// The right half of a wide character shows its left half; the emulator keeps
// there whatever colours the cell had before, which nobody sees.
inline bool looks_the_same(const Cell& a, const Cell& b) {
  if (a.width == 0 || b.width == 0) return a.width == b.width;
  return a.text == b.text && a.width == b.width && a.fg == b.fg && a.bg == b.bg;
}

// The first difference from what the screen showed, or "" for none. Only
// the window's part of a larger snapshot is compared, and a wide character
// cut by the window's edge is expected blank.
inline std::string difference(const PtySession& s, const Snapshot& before) {
  const int rows = s.screen().rows();
  const int columns = s.screen().cols();
  for (int row = 1; row <= rows; ++row) {
    for (int column = 1; column <= columns; ++column) {
      Cell expected = before.cells[static_cast<std::size_t>((row - 1) * before.columns + column - 1)];
      if (expected.width == 2 && column == columns) expected = Cell{.fg = expected.fg, .bg = expected.bg};
      const Cell shown = s.cell(row, column);
      if (!looks_the_same(shown, expected)) {
        std::ostringstream out;
        out << "row " << row << " column " << column << ": shows \"" << shown.text << "\" fg " << shown.fg << ", was \""
            << expected.text << "\" fg " << expected.fg;
        return out.str();
      }
    }
  }
  const Pos cursor{std::min(before.cursor.row, rows), std::min(before.cursor.col, columns)};
  if (s.cursor() != cursor) {
    std::ostringstream out;
    out << "cursor at " << s.cursor() << ", was " << cursor;
    return out.str();
  }
  return "";
}

inline bool shows(const PtySession& s, const Snapshot& before) { return difference(s, before).empty(); }

}  // namespace e2e
