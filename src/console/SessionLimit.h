// How long a caller may stay: the time their BBS gave them, and how long they
// may leave the keyboard alone. The waits (a key, a delay) ask it, and end
// the session by throwing SessionOver, which only main catches.
#pragma once

#include <chrono>
#include <optional>
#include <string>

/// Thrown at a wait when the session's time is up; no error: main says why
/// in one line and leaves as the menu's key 7 does.
struct SessionOver {
  int exitStatus;      ///< 3: the caller's time ran out; 4: no key for the idle limit
  std::string notice;  ///< the line that says why, code page 437 bytes
};

/// The ends of a session that the clock sets; none by default.
class SessionLimit {
 public:
  using Clock = std::chrono::steady_clock;

  /// A session that started at `start`, with `timeLeft` in all and
  /// `idleLimit` without a key; nothing for no limit.
  SessionLimit(Clock::time_point start, std::optional<Clock::duration> timeLeft,
               std::optional<Clock::duration> idleLimit);

  /// A key came at `now`: the idle time starts again.
  void keyPressed(Clock::time_point now) { lastKey_ = now; }
  /// The next moment at which the session ends, if it has one.
  std::optional<Clock::time_point> end() const;
  /// Throws SessionOver when the session has ended by `now`.
  void check(Clock::time_point now) const;

 private:
  std::optional<Clock::time_point> deadline_;  ///< the caller's time runs out
  std::optional<Clock::duration> idleLimit_;   ///< the longest time without a key
  Clock::time_point lastKey_;                  ///< the last key, or the start
};
