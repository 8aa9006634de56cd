// The counted waits of timed displays.
#pragma once

/// A wait measured in delay units.
class Delay {
 public:
  virtual ~Delay() = default;
  /// Waits `units` delay units; 0 or less returns at once.
  virtual void wait(long units) = 0;
};
