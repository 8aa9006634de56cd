// The schedule of the real delay: waits that follow each other closely keep
// to their scheduled ends, so a showing does not drift.
#include "console/SteadyDelay.h"

#include <gtest/gtest.h>

namespace {

using Clock = SteadyDelay::Clock;
using std::chrono::microseconds;
using std::chrono::milliseconds;

TEST(SteadyDelay, PromptCallersContinueTheScheduleAndLateOnesStartAfresh) {
  const Clock::time_point t0{};
  const Clock::duration step = microseconds(30000);  // 150 units
  struct Case {
    const char* name;
    std::optional<Clock::time_point> previous;
    Clock::time_point now;
    Clock::time_point end;
  };
  const Case cases[] = {
      {"first wait counts from now", std::nullopt, t0 + milliseconds(5), t0 + milliseconds(5) + step},
      {"drawing time between waits is not added", t0, t0 + milliseconds(3), t0 + step},
      {"an early caller keeps the schedule too", t0 + milliseconds(10), t0, t0 + milliseconds(10) + step},
      {"back just within the promptness", t0, t0 + SteadyDelay::promptness, t0 + step},
      {"back later starts a new schedule", t0, t0 + milliseconds(21), t0 + milliseconds(21) + step},
  };
  for (const Case& c : cases) EXPECT_EQ(SteadyDelay::scheduleEnd(c.previous, c.now, step), c.end) << c.name;
}

TEST(SteadyDelay, AShowingOf88200UnitsLasts17Point64Seconds) {
  EXPECT_EQ(SteadyDelay::unitLength * 88200, milliseconds(17640));
}

}  // namespace
