// A display for tests that keeps what it was shown, as a terminal would, and
// records each paint.
#pragma once

#include <vector>

#include "console/Display.h"

/// A display that takes over only the rows each paint says changed, as the
/// real terminal does, so that a row changed without its mark shows as stale.
class NullDisplay : public Display {
 public:
  /// One call of `present`: the rows it was told changed and the cursor.
  struct Paint {
    RowMask rows;
    Position cursor;
    bool cursorVisible;
  };

  void present(const Grid& grid, Position cursor, bool cursorVisible, RowMask changedRows) override {
    for (int r = 1; r <= screenRows; ++r)
      if ((changedRows & rowBit(r)) != 0)
        for (int c = 1; c <= screenColumns; ++c) last.at(r, c) = grid.at(r, c);
    lastCursor = cursor;
    lastVisible = cursorVisible;
    reported.push_back(changedRows);
    paints.push_back({changedRows, cursor, cursorVisible});
    if (keepFrames) frames.push_back(last);
    ++presents;
  }
  void bell() override { ++bells; }

  /// What the display shows: the rows it was told of, blanks in attribute 7
  /// where it was never told.
  Grid last;
  Position lastCursor;
  bool lastVisible = false;
  std::vector<RowMask> reported;
  std::vector<Paint> paints;
  /// When set, `frames` keeps what the display showed after each paint.
  bool keepFrames = false;
  std::vector<Grid> frames;
  int presents = 0;
  int bells = 0;
};
