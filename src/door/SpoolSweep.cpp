// A working folder is line-NN-XXXXXXXX; while a session lives, it (or its
// vorq, which inherits the descriptor) holds line NN's lock, so a lock the
// sweep can take means nobody is left to collect that folder. A dead folder
// on a line that is busy again waits for a sweep when the line is free.
#include "door/SpoolSweep.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <string>
#include <vector>

#include "door/Collector.h"
#include "door/DoorRefusal.h"
#include "door/DoorSession.h"
#include "door/LineLock.h"

namespace {

/// The line number of a working folder's name, or 0 when it is not one.
int lineOfFolder(const std::string& name) {
  constexpr std::string_view prefix = "line-";
  if (name.compare(0, prefix.size(), prefix) != 0) return 0;
  int number = 0;
  std::size_t at = prefix.size();
  for (; at < name.size() && at < prefix.size() + 4 && name[at] >= '0' && name[at] <= '9'; ++at)
    number = number * 10 + (name[at] - '0');
  return at > prefix.size() && at < name.size() && name[at] == '-' ? number : 0;
}

std::vector<std::string> namesIn(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* listing = ::opendir(folder.c_str())) {
    while (dirent* entry = ::readdir(listing)) names.emplace_back(entry->d_name);
    ::closedir(listing);
  } else {
    throw DoorRefusal("cannot read the folder " + folder);
  }
  return names;
}

}  // namespace

SweepCount sweepSpool(const DoorConfig& config) {
  SweepCount count;
  Collector collector(config.applications, config.host);
  for (const std::string& name : namesIn(config.spool)) {
    int number = lineOfFolder(name);
    std::string work = config.spool + "/" + name;
    struct stat info {};
    if (number <= 0 || ::lstat(work.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) continue;
    auto line = LineLock::tryLine(config.spool, number);
    if (!line) {
      ++count.live;
      continue;
    }
    SessionNote note = SessionNote::readFrom(work);
    note.line = number;
    try {
      if (!collector.collect(work, note).empty()) ++count.collected;
    } catch (const DoorRefusal& refusal) {
      say(std::string("could not collect the application: ") + refusal.what() + ": it stays in " + work);
      ++count.failed;
      continue;
    }
    if (removeFolder(work)) ++count.removed;
  }
  // A collection's temporary outlives its folder only when a run was cut
  // short after the folder's removal began: nothing needs it any more.
  constexpr std::string_view incoming = ".incoming-line-";
  for (const std::string& name : namesIn(config.applications)) {
    if (name.compare(0, incoming.size(), incoming) != 0) continue;
    std::string folder = config.spool + "/" + name.substr(std::string_view(".incoming-").size());
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0 && errno == ENOENT) ::unlink((config.applications + "/" + name).c_str());
  }
  return count;
}
