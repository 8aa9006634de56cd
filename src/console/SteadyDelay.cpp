// Sleeping waits on an absolute schedule. Each wait's end is the previous end
// plus its length, so the time spent drawing between waits and the sleep's own
// wake-up lateness are not added up over a showing.
#include "console/SteadyDelay.h"

#include <limits>
#include <thread>

namespace {
// Longest wait taken at face value: far beyond any use, short of overflowing the clock.
constexpr long maxUnits = std::numeric_limits<long>::max() / 4 / 1000 / 200;
}  // namespace

SteadyDelay::Clock::time_point SteadyDelay::scheduleEnd(std::optional<Clock::time_point> previous,
                                                        Clock::time_point now, Clock::duration length) {
  // A caller that comes back late (after a key wait, say) would otherwise get
  // its next steps cut short to catch up with a schedule nobody watches.
  if (previous && now <= *previous + promptness) return *previous + length;
  return now + length;
}

void SteadyDelay::wait(long units) {
  if (units <= 0) return;
  if (units > maxUnits) units = maxUnits;
  Clock::duration length = std::chrono::duration_cast<Clock::duration>(unitLength * units);
  Clock::time_point end = scheduleEnd(deadline_, Clock::now(), length);
  deadline_ = end;
  std::this_thread::sleep_until(end);
}
