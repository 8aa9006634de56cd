// Only the mode bits that decide for `who` are looked at: the owner's for the
// owner, the group's for a member, else the others' (as the kernel does).
#include "secretary/PermissionAdvice.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace {

// The mask drops the file type and keeps the set-ID and sticky bits, so st_mode 0100640 gives
// "0640".
std::string modeText(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

std::string ownerName(uid_t user) {
  std::vector<char> buffer(4096);
  passwd entry{}, *found = nullptr;
  if (::getpwuid_r(user, &entry, buffer.data(), buffer.size(), &found) == 0 && found) return found->pw_name;
  return std::to_string(user);
}

}  // namespace

// No entry or a failed lookup gives the number, so the advice can still name the group.
std::string groupName(gid_t group) {
  std::vector<char> buffer(4096);
  struct group entry {
  }, *found = nullptr;
  if (::getgrgid_r(group, &entry, buffer.data(), buffer.size(), &found) == 0 && found) return found->gr_name;
  return std::to_string(group);
}

Identity Identity::current() {
  Identity who;
  who.user = ::geteuid();
  // getgroups may leave the effective group out, so it is put in first; a duplicate does no harm
  // to inGroup.
  who.groups.push_back(::getegid());
  int count = ::getgroups(0, nullptr);
  if (count > 0) {
    std::vector<gid_t> more(static_cast<std::size_t>(count));
    // The second call's count is the one used; if it fails, only the effective group remains.
    count = ::getgroups(count, more.data());
    if (count > 0) who.groups.insert(who.groups.end(), more.begin(), more.begin() + count);
  }
  return who;
}

bool Identity::inGroup(gid_t group) const { return std::find(groups.begin(), groups.end(), group) != groups.end(); }

std::string permissionAdvice(const struct stat& info, bool folder, gid_t folderGroup, const Identity& who) {
  const std::string what = folder ? "folder" : "file";
  const std::string mode = modeText(info.st_mode);
  // A folder is read by listing it and entered by searching it: both are needed.
  const mode_t groupNeeds = folder ? S_IRGRP | S_IXGRP : S_IRGRP;
  // The owner comes first because the owner's bits alone decide for them, even if the group's
  // would allow reading.
  if (who.user == info.st_uid) return "; it is yours, but its mode " + mode + " does not let its owner read it";
  if (!folder && info.st_gid != folderGroup)
    return "; its group is " + groupName(info.st_gid) + ", not the folder's " + groupName(folderGroup) +
           ": ask the sysop to give it the folder's group";
  // A member who was denied was denied by the group's bits, so joining is no remedy.
  if (who.inGroup(info.st_gid))
    return "; the group " + groupName(info.st_gid) + ", which you are in, may not read it (mode " + mode + ")";
  // For a folder of mode 0750 joining the group helps; 0740 lacks search for the group and falls
  // through to the last answer.
  if ((info.st_mode & groupNeeds) == groupNeeds)
    return "; ask to be added to the group " + groupName(info.st_gid) + " (the " + what + "'s group)";
  return "; only its owner " + ownerName(info.st_uid) + " may read it (mode " + mode + ", group " +
         groupName(info.st_gid) + ")";
}
