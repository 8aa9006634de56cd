// A delay that is also a wait at which the session may end.
#pragma once

#include "console/Delay.h"
#include "console/SessionLimit.h"

/// Forwards to another Delay, asking the session's limit before and after.
class LimitedDelay : public Delay {
 public:
  LimitedDelay(Delay& delay, const SessionLimit& limit) : delay_(delay), limit_(limit) {}
  /// Throws SessionOver when the session has ended before or during the wait.
  void wait(long units) override {
    limit_.check(SessionLimit::Clock::now());
    delay_.wait(units);
    limit_.check(SessionLimit::Clock::now());
  }

 private:
  Delay& delay_;
  const SessionLimit& limit_;
};
