// The sweep: working folders of sessions that died without their ending (a
// SIGKILL, a power cut) are collected as the door would have and removed.
#pragma once

#include "door/DoorConfig.h"

/// What a sweep did.
struct SweepCount {
  int removed = 0;
  int collected = 0;
  /// Folders whose line is held: a live session's, left alone.
  int live = 0;
  /// Folders whose application could not be collected; they stay.
  int failed = 0;
};

/// Sweeps the spool: a working folder whose line's lock is free belongs to a
/// dead session. Safe at any time, beside live sessions and other sweeps.
SweepCount sweepSpool(const DoorConfig& config);
