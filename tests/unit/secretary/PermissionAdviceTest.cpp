// What a secretary who may not read the folder or a file is told to do,
// for each way the owner, group and mode can keep the secretary out.
#include "secretary/PermissionAdvice.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct stat fileOf(uid_t owner, gid_t group, mode_t mode, bool folder) {
  struct stat info {};
  info.st_uid = owner;
  info.st_gid = group;
  info.st_mode = mode | (folder ? S_IFDIR : S_IFREG);
  return info;
}

TEST(PermissionAdvice, SaysWhichGroupToJoinOrWhatTheSysopMustChange) {
  // The secretary is user 1000, in the groups 1000 and 4243; the folder's
  // group is 0 ("root" on every system) or 4242, which has no name.
  const Identity secretary{1000, {1000, 4243}};
  struct Case {
    const char* what;
    struct stat info;
    bool folder;
    gid_t folderGroup;
    std::string advice;
  };
  const Case cases[] = {
      {"a folder its group may read", fileOf(4244, 0, 02750, true), true, 0,
       "; ask to be added to the group root (the folder's group)"},
      {"a folder of a group without a name", fileOf(4244, 4242, 02750, true), true, 4242,
       "; ask to be added to the group 4242 (the folder's group)"},
      {"a folder its group may list but not enter", fileOf(4244, 0, 02740, true), true, 0,
       "; only its owner 4244 may read it (mode 2740, group root)"},
      {"a folder of a group the secretary is in, closed to it", fileOf(4244, 4243, 0700, true), true, 4243,
       "; the group 4243, which you are in, may not read it (mode 0700)"},
      {"a file of the folder's group", fileOf(4244, 0, 0640, false), false, 0,
       "; ask to be added to the group root (the file's group)"},
      {"a file collected before the folder got its group", fileOf(4244, 4242, 0640, false), false, 0,
       "; its group is 4242, not the folder's root: ask the sysop to give it the folder's group"},
      {"a file only its owner may read", fileOf(0, 0, 0600, false), false, 0,
       "; only its owner root may read it (mode 0600, group root)"},
      {"the secretary's own file, closed to its owner", fileOf(1000, 1000, 0040, false), false, 1000,
       "; it is yours, but its mode 0040 does not let its owner read it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(permissionAdvice(c.info, c.folder, c.folderGroup, secretary), c.advice);
  }
}

TEST(PermissionAdvice, KnowsTheGroupsOfTheRunningProcess) {
  Identity me = Identity::current();
  EXPECT_EQ(me.user, ::geteuid());
  EXPECT_TRUE(me.inGroup(::getegid()));
  EXPECT_FALSE(me.inGroup(static_cast<gid_t>(-2)));
}

}  // namespace
