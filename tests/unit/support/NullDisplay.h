// A display for tests that keeps the last frame it was shown and counts its calls.
#pragma once

#include <vector>

#include "console/Display.h"

/// A display that keeps what it was last shown, the rows each call reported
/// changed, and counts the calls.
class NullDisplay : public Display {
 public:
  void present(const Grid& grid, Position cursor, bool cursorVisible, RowMask changedRows) override {
    last = grid;
    lastCursor = cursor;
    lastVisible = cursorVisible;
    reported.push_back(changedRows);
    ++presents;
  }
  void bell() override { ++bells; }
  Grid last;
  Position lastCursor;
  bool lastVisible = false;
  std::vector<RowMask> reported;
  int presents = 0;
  int bells = 0;
};
