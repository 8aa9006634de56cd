// The cell grid of the 80x25 text screen, and positions on it.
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

/// The whole screen, row by row.
class Grid {
 public:
  /// The cell at (row, column); both must lie on the screen.
  Cell& at(int row, int column) { return cells_[index(row, column)]; }
  const Cell& at(int row, int column) const { return cells_[index(row, column)]; }
  friend bool operator==(const Grid&, const Grid&) = default;

 private:
  static int index(int row, int column) { return (row - 1) * screenColumns + (column - 1); }
  std::array<Cell, screenRows * screenColumns> cells_{};
};

/// A set of rows, bit r-1 for row r.
using RowMask = std::uint32_t;
inline constexpr RowMask allRows = (RowMask{1} << screenRows) - 1;
inline constexpr RowMask rowBit(int row) { return RowMask{1} << (row - 1); }
