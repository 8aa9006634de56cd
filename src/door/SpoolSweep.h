// The sweep: working folders of sessions that died without their ending (a
// SIGKILL, a power cut) are collected as the door would have and removed.
#pragma once

#include <string>
#include <vector>

#include "door/DoorConfig.h"

class LineLock;

/// What a sweep did.
struct SweepCount {
  int removed = 0;
  int collected = 0;
  /// Folders whose line is held: a live session's, left alone.
  int live = 0;
  /// Folders whose application could not be collected; they stay.
  int failed = 0;
  /// Their names.
  std::vector<std::string> stayed;
};

/// Sweeps the spool: a working folder whose line's lock is free belongs to a
/// dead session. Safe at any time, beside live sessions and other sweeps.
SweepCount sweepSpool(const DoorConfig& config);

/// Collects and removes every working folder of the line that `held` is: the
/// lock proves their sessions dead. A session does this before its own folder
/// is made, so a dead folder waits no longer than the next call on its line.
SweepCount sweepLine(const DoorConfig& config, const LineLock& held);

/// The same for the folders of that line that `names` lists (the last
/// holder's own and those it could not collect), without reading the spool.
SweepCount sweepNamed(const DoorConfig& config, const LineLock& held, const std::vector<std::string>& names);

/// What a session does on taking line `held`: sweepNamed on what the line's
/// last holder named in its words, or sweepLine when they cannot be trusted
/// (a lock file never used, or cut short while written). Never throws.
SweepCount healLine(const DoorConfig& config, const LineLock& held);

/// The line number of a working folder's name (line-NN-XXXXXXXX), or 0 when
/// the name is not a working folder's.
int lineOfFolder(const std::string& name);
