// The door's lines: one lock file per line in the spool, flock'ed for the
// session's life, so that the count never leaks however a session ends (the
// kernel lets go of a dead process's locks).
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "system/FileDescriptor.h"

/// One line held; let go when the holder and every process that inherited
/// its descriptor have closed it.
class LineLock {
 public:
  /// The first free line of 1 to `lines`, or none when all are busy.
  static std::optional<LineLock> take(const std::string& spool, int lines);
  /// Line `number` if it is free (the sweep's question), or none.
  static std::optional<LineLock> tryLine(const std::string& spool, int number);
  /// The lock file of line `number`.
  static std::string fileOf(const std::string& spool, int number);

  /// The line's number, from 1.
  int number() const { return number_; }
  /// The locked descriptor (not closed on exec: vorq holds the line too).
  int descriptor() const { return file_.get(); }

 private:
  LineLock(int number, FileDescriptor file) : number_(number), file_(std::move(file)) {}
  int number_;
  FileDescriptor file_;
};

/// A line's number as written in names: two digits at least.
std::string lineLabel(int number);
