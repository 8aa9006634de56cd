// A display for the fuzz targets that copies only the rows each paint reports
// changed, so a change that is not reported shows up as a difference; and the
// silent tones and the empty keyboard that the screen needs besides.
#pragma once

#include <chrono>
#include <climits>
#include <cstring>
#include <stdexcept>

#include "console/Display.h"
#include "console/KeySource.h"
#include "console/ToneQueue.h"

/// Whether two grids hold the same cells; one comparison of their bytes, so
/// the fuzzer's instrumentation counts it once rather than per cell.
inline bool sameCells(const Grid& a, const Grid& b) {
  return std::memcmp(&a.at(1, 1), &b.at(1, 1), sizeof(Cell) * screenRows * screenColumns) == 0;
}

/// Keeps what a terminal would show if it redrew only the reported rows.
class MirrorDisplay : public Display {
 public:
  MirrorDisplay() {
    // Cells no paint has reached yet differ from every cell a writer stores.
    std::memset(&shown.at(1, 1), 0xFF, sizeof(Cell) * screenRows * screenColumns);
  }
  /// Copies the rows in `changedRows` and notes the cursor.
  void present(const Grid& grid, Position cursor, bool cursorVisible, RowMask changedRows) override {
    for (int r = 1; r <= screenRows; ++r) {
      if ((changedRows & rowBit(r)) != 0) std::memcpy(&shown.at(r, 1), &grid.at(r, 1), sizeof(Cell) * screenColumns);
    }
    shownCursor = cursor;
    shownVisible = cursorVisible;
  }
  /// Tones are not looked at.
  void bell() override {}

  Grid shown;                 ///< the cells as the reported rows left them
  Position shownCursor;       ///< the cursor of the last paint
  bool shownVisible = false;  ///< whether the last paint showed the cursor
};

/// A keyboard with no key at all, for writers that never read one.
class NoKeys : public KeySource {
 public:
  Key nextKey() override { throw std::logic_error("no key to read"); }
};

/// Tones that sound at once and never make a writer wait: one queue for the
/// whole fuzzing process, since each queue starts a thread.
inline ToneQueue& silentTones() {
  static ToneQueue tones([] {}, std::chrono::nanoseconds(0), INT_MAX);
  return tones;
}
