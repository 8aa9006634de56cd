// What a secretary denied a folder or a file can do about it: whose group to
// join, or what the sysop has to change, told from the file's owner, group
// and mode against who is asking.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <vector>

/// Who is asking: the user and every group the user is in.
struct Identity {
  uid_t user = 0;
  std::vector<gid_t> groups;

  /// The running process's effective user and groups.
  static Identity current();
  bool inGroup(gid_t group) const;
};

/// The advice added to "permission denied" for `info`, the lstat of a file
/// (or of a folder when `folder`) that `who` may not read: begins with "; ".
/// `folderGroup` is the applications folder's group, which a file in it
/// should have; pass `info.st_gid` for the folder itself.
std::string permissionAdvice(const struct stat& info, bool folder, gid_t folderGroup, const Identity& who);

/// The group's name, or its number for a group without a name.
std::string groupName(gid_t group);
