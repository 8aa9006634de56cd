// The showing of the council roster (menu key 5): each entry fades in and out
// at row 15, column 10, over whatever the screen shows there.
#pragma once

#include "Services.h"
#include "roster/RosterList.h"

/// Shows the 21 roster entries one after the other; reads no key.
class RosterShow {
 public:
  /// Draws on `services.screen` and waits through `services.delay`.
  explicit RosterShow(Services& services);
  /// One whole showing from the first entry; returns when the last entry has
  /// faded to black. The screen is not cleared and the colour is left at 0.
  void run();

 private:
  Services& services_;
  RosterList list_;
};
