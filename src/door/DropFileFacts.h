// The little the launcher reads of a DOOR32.SYS drop file itself: which link
// the caller is on and the node. vorq reads and checks the whole file.
#pragma once

#include <string>

/// What the launcher needs of a drop file: the comm type, the handle, the node.
struct DropFileFacts {
  int commType = -1;
  long handle = -1;
  std::string node;
  /// The facts of the file at `path`; all unset when it cannot be read.
  static DropFileFacts read(const std::string& path);
};
