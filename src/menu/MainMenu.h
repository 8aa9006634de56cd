// The main menu: the title screen, the menu texts over it, the key loop and
// the farewell banner.
#pragma once

#include "Services.h"

/// The hub every feature comes back to.
class MainMenu {
 public:
  explicit MainMenu(Services& services);
  /// The menu entry: closes every file, has the title typed, writes the menu
  /// texts and waits for a key not above "7", which it echoes and returns.
  unsigned char enter();
  /// The farewell of key 7: a cleared screen with the banner on row 14, shown
  /// at once as the program ends; the cursor is left at (16, 1).
  void farewell();

 private:
  Services& services_;
};
