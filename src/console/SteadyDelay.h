// The real delay: waits that sleep against the steady clock on a schedule of
// their own, so that a run of waits does not drift.
#pragma once

#include <chrono>
#include <optional>

#include "console/Delay.h"

/// A Delay of 200 microseconds per unit that sleeps, never spins. Waits that
/// follow each other closely end at their scheduled times: a wait counts from
/// the end of the one before, not from when it was called.
class SteadyDelay : public Delay {
 public:
  using Clock = std::chrono::steady_clock;
  /// The length of one delay unit.
  static constexpr std::chrono::microseconds unitLength{200};
  /// A caller back within this time after a wait's scheduled end continues
  /// that schedule; one later than that starts a new one from now.
  static constexpr std::chrono::milliseconds promptness{20};

  /// Sleeps until the end of `units` units after the previous scheduled end
  /// (or after now, see `promptness`); 0 or less returns at once.
  void wait(long units) override;

  /// The scheduled end of a wait of `length` begun at `now`, after a wait that
  /// was scheduled to end at `previous` (none for the first wait).
  static Clock::time_point scheduleEnd(std::optional<Clock::time_point> previous, Clock::time_point now,
                                       Clock::duration length);

 private:
  std::optional<Clock::time_point> deadline_;
};
