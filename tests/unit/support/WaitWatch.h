// What the display shows whenever the program waits, for the tests of when it
// paints: keys and a delay that report each wait to a watch.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "console/Delay.h"
#include "console/TextScreen.h"
#include "support/NullDisplay.h"
#include "support/ScriptedKeys.h"

/// What the display showed as one wait began.
struct WaitSeen {
  /// The paints since the wait before (since the start, for the first wait).
  std::vector<NullDisplay::Paint> paints;
  /// The display showed the screen model whole: every cell, the cursor and whether it shows.
  bool whole;
};

/// Takes down, at every wait, the paints since the wait before and whether the
/// display then showed the model whole.
class WaitWatch {
 public:
  /// Watches `display` showing `screen`; called before the first wait.
  void watch(const NullDisplay& display, const TextScreen& screen) {
    display_ = &display;
    screen_ = &screen;
  }
  /// Notes one wait beginning now.
  void atWait() {
    std::vector<NullDisplay::Paint> since(display_->paints.begin() + static_cast<std::ptrdiff_t>(seen_),
                                          display_->paints.end());
    seen_ = display_->paints.size();
    bool whole = display_->last == screen_->grid() && display_->lastCursor == screen_->cursor() &&
                 display_->lastVisible == screen_->cursorVisible();
    waits.push_back({std::move(since), whole});
  }
  std::vector<WaitSeen> waits;

 private:
  const NullDisplay* display_ = nullptr;
  const TextScreen* screen_ = nullptr;
  std::size_t seen_ = 0;
};

/// Keys from a script that tell a watch of every wait for a key.
class WatchedKeys : public ScriptedKeys {
 public:
  explicit WatchedKeys(WaitWatch& watch) : watch_(watch) {}
  Key nextKey() override {
    watch_.atWait();
    return ScriptedKeys::nextKey();
  }

 private:
  WaitWatch& watch_;
};

/// A delay that returns at once and tells a watch of every wait.
class WatchedDelay : public Delay {
 public:
  explicit WatchedDelay(WaitWatch& watch) : watch_(watch) {}
  void wait(long units) override {
    watch_.atWait();
    lengths.push_back(units);
  }
  std::vector<long> lengths;  ///< the units of each wait

 private:
  WaitWatch& watch_;
};
