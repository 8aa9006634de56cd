// The cell grid of the 80x25 text screen, positions on it, and the rows
// changed since the grid was last shown.
#pragma once

#include <array>
#include <cstdint>

/// Rows and columns of the screen; positions count both from 1.
inline constexpr int screenRows = 25;
inline constexpr int screenColumns = 80;

/// One character cell: a code page 437 byte and its attribute byte
/// (bits 0-3 foreground, 4-6 background, 7 blink).
struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t attr = 7;
  friend bool operator==(const Cell&, const Cell&) = default;
};

/// A place on the screen, (row, column) from (1, 1).
struct Position {
  int row = 1;
  int column = 1;
  friend bool operator==(const Position&, const Position&) = default;
};

/// A set of rows, bit r-1 for row r.
using RowMask = std::uint32_t;
inline constexpr RowMask allRows = (RowMask{1} << screenRows) - 1;
inline constexpr RowMask rowBit(int row) { return RowMask{1} << (row - 1); }

/// The whole screen, row by row. Every way to change a cell marks its row, so
/// that a paint needs to look only at the rows handed over by `takeChangedRows`.
class Grid {
 public:
  /// The cell at (row, column); both must lie on the screen.
  const Cell& at(int row, int column) const { return cells_[index(row, column)]; }
  /// The cell at (row, column), to be written; its row counts as changed.
  Cell& at(int row, int column) {
    changed_ |= rowBit(row);
    return cells_[index(row, column)];
  }
  /// Sets columns `from` to `to` of `row` to `cell`; nothing when `from` > `to`.
  void fill(int row, int from, int to, Cell cell);
  /// Sets every cell of rows `first` to `last` to `blank`.
  void clearRows(int first, int last, Cell blank);
  /// Moves rows 2 to `bottom` up by one, row 1 dropped, and sets row `bottom`
  /// to `blank`; the rows below `bottom` stay.
  void scrollUp(int bottom, Cell blank);
  /// The rows changed since the last `takeChangedRows`.
  RowMask changedRows() const { return changed_; }
  /// The rows changed since the last call; they count as unchanged afterwards.
  RowMask takeChangedRows() {
    RowMask rows = changed_;
    changed_ = 0;
    return rows;
  }
  /// Grids are equal when their cells are; the change marks do not count.
  friend bool operator==(const Grid& a, const Grid& b) { return a.cells_ == b.cells_; }

 private:
  static int index(int row, int column) { return (row - 1) * screenColumns + (column - 1); }
  std::array<Cell, screenRows * screenColumns> cells_{};
  RowMask changed_ = 0;
};

inline void Grid::fill(int row, int from, int to, Cell cell) {
  if (from > to) return;
  for (int c = from; c <= to; ++c) cells_[index(row, c)] = cell;
  changed_ |= rowBit(row);
}

inline void Grid::clearRows(int first, int last, Cell blank) {
  for (int r = first; r <= last; ++r) fill(r, 1, screenColumns, blank);
}

inline void Grid::scrollUp(int bottom, Cell blank) {
  for (int r = 1; r < bottom; ++r)
    for (int c = 1; c <= screenColumns; ++c) cells_[index(r, c)] = cells_[index(r + 1, c)];
  fill(bottom, 1, screenColumns, blank);
  changed_ |= allRows & (rowBit(bottom + 1) - 1);
}
