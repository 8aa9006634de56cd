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
  /// A free line of 1 to `lines`, or none when all are busy. The line last
  /// let go is tried first, then the others in a random order, so that the
  /// cost does not grow with the lines in use; only the locks say what is free.
  static std::optional<LineLock> take(const std::string& spool, int lines);
  /// Line `number` if it is free (the sweep's question), or none.
  static std::optional<LineLock> tryLine(const std::string& spool, int number);
  /// What the holder of line `number` wrote into its lock file (describe),
  /// or none when the line is free. Creates nothing and holds nothing.
  static std::optional<std::string> heldBy(const std::string& spool, int number);
  /// The lock file of line `number`.
  static std::string fileOf(const std::string& spool, int number);
  /// The file naming the line let go last: a hint, never the truth.
  static std::string hintOf(const std::string& spool);

  /// The line's number, from 1.
  int number() const { return number_; }
  /// The locked descriptor (not closed on exec: vorq holds the line too).
  int descriptor() const { return file_.get(); }
  /// Writes who holds the line into its lock file, for vorq-door --who and
  /// for the line's next holder.
  void describe(const std::string& text) const;
  /// What the line's lock file says (the last holder's words until describe).
  std::string words() const;
  /// Names this line as the one to try first; called as the holder leaves.
  void hintFree(const std::string& spool) const;

 private:
  LineLock(int number, FileDescriptor file) : number_(number), file_(std::move(file)) {}
  int number_;
  FileDescriptor file_;
};

/// A line's number as written in names: two digits at least.
std::string lineLabel(int number);
