// The session's ends: the caller's time, the idle limit that a key restarts,
// the earlier of the two as the next end, and what each end says.
#include "console/SessionLimit.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using Clock = SessionLimit::Clock;
using std::chrono::minutes;
using std::chrono::seconds;

/// The exit status that `check` throws at `at`, or 0 when it throws nothing.
int endedWith(const SessionLimit& limit, Clock::time_point at) {
  try {
    limit.check(at);
  } catch (const SessionOver& over) {
    EXPECT_FALSE(over.notice.empty());
    return over.exitStatus;
  }
  return 0;
}

TEST(SessionLimit, EndsWhenTheTimeOrTheIdleLimitRunsOut) {
  const Clock::time_point start{};
  struct Case {
    const char* name;
    std::optional<Clock::duration> timeLeft;
    std::optional<Clock::duration> idle;
    std::optional<Clock::duration> keyAfter;  // a key pressed this long after the start
    Clock::duration checkedAfter;
    int status;
    std::optional<Clock::duration> end;  // the next end, from the start
  };
  const Case cases[] = {
      {"no limit", std::nullopt, std::nullopt, std::nullopt, minutes(100000), 0, std::nullopt},
      {"time left, not yet", minutes(10), std::nullopt, std::nullopt, minutes(10) - seconds(1), 0, minutes(10)},
      {"time left, run out", minutes(10), std::nullopt, std::nullopt, minutes(10), 3, minutes(10)},
      {"a key does not add time", minutes(10), std::nullopt, minutes(9), minutes(11), 3, minutes(10)},
      {"idle, run out", std::nullopt, minutes(5), std::nullopt, minutes(5), 4, minutes(5)},
      {"idle restarted by a key", std::nullopt, minutes(5), minutes(4), minutes(8), 0, minutes(9)},
      {"idle after the key", std::nullopt, minutes(5), minutes(4), minutes(9), 4, minutes(9)},
      {"time first", minutes(3), minutes(5), std::nullopt, minutes(4), 3, minutes(3)},
      {"idle first", minutes(30), minutes(5), std::nullopt, minutes(6), 4, minutes(5)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SessionLimit limit(start, c.timeLeft, c.idle);
    if (c.keyAfter) limit.keyPressed(start + *c.keyAfter);
    EXPECT_EQ(endedWith(limit, start + c.checkedAfter), c.status);
    std::optional<Clock::time_point> expected;
    if (c.end) expected = start + *c.end;
    EXPECT_EQ(limit.end(), expected);
  }
}

}  // namespace
