// Where the cell grid is shown: the real terminal, or a fake in tests.
#pragma once

#include "console/Grid.h"

/// Shows the screen model to the user.
class Display {
 public:
  virtual ~Display() = default;
  /// Shows `grid` with the cursor at `cursor`, visible only when `cursorVisible`.
  /// Rows outside `changedRows` are unchanged since the previous call, so they
  /// need not be looked at. Returns once the view shows the grid.
  virtual void present(const Grid& grid, Position cursor, bool cursorVisible, RowMask changedRows) = 0;
  /// Sounds one short tone now.
  virtual void bell() = 0;
};
