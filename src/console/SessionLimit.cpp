// The session's ends, checked against the steady clock.
#include "console/SessionLimit.h"

// Fixes the total-time deadline once, while the idle end is worked out afresh from the last key at
// each call.
SessionLimit::SessionLimit(Clock::time_point start, std::optional<Clock::duration> timeLeft,
                           std::optional<Clock::duration> idleLimit)
    : idleLimit_(idleLimit), lastKey_(start) {
  if (timeLeft) deadline_ = start + *timeLeft;
}

std::optional<SessionLimit::Clock::time_point> SessionLimit::end() const {
  std::optional<Clock::time_point> idleEnd;
  if (idleLimit_) idleEnd = lastKey_ + *idleLimit_;
  // With 10 minutes in all and 5 idle, a key at minute 7 gives min(10, 12), so 10.
  if (deadline_ && idleEnd) return std::min(*deadline_, *idleEnd);
  return deadline_ ? deadline_ : idleEnd;
}

void SessionLimit::check(Clock::time_point now) const {
  // Tested before the idle limit, so status 3 wins when both have passed.
  if (deadline_ && now >= *deadline_) throw SessionOver{3, "Your time for today is up: back to the BBS."};
  if (idleLimit_ && now >= lastKey_ + *idleLimit_) throw SessionOver{4, "No key for too long: the session ends here."};
}
