// Why a path the door needs cannot be used, in words that send the sysop to
// the right place: a folder on the way that the account may not enter is not
// a missing file.
#pragma once

#include <string>

/// What the door wants to do with a path.
enum class PathUse { readFile, readFolder, writeFolder, runProgram };

struct PathAccess {
  /// "" when this process may use `path` so; else one sentence, such as
  /// "cannot read /root/x/DATA5 as the account vorq: permission denied on
  /// /root" or "there is no /srv/x (the folder /srv has no x)".
  static std::string problem(const std::string& path, PathUse use);
  /// The name of the account this process runs as, from /etc/passwd, or
  /// "uid N" when it has none there.
  static std::string accountName();
};
