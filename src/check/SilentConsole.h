// A display nobody sees and a keyboard nobody types on, for the screens the
// checker writes on to learn what the program's screen makes of bytes.
#pragma once

#include "console/Display.h"
#include "console/KeySource.h"

/// Shows nothing and rings no bell.
struct SilentDisplay : Display {
  void present(const Grid&, Position, bool, RowMask) override {}
  void bell() override {}
};

/// Never has a key: a screen that asks for one gets byte 0.
struct NoKeys : KeySource {
  Key nextKey() override { return {}; }
};
