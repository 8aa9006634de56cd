// A working folder is line-NN-XXXXXXXX; while a session lives, it (or its
// vorq, which inherits the descriptor) holds line NN's lock, so a lock the
// sweep can take means nobody is left to collect that folder. A dead folder
// on a line that is busy again is collected by the session that holds the
// line now, before its own folder is made, or by a sweep once it is free.
#include "door/SpoolSweep.h"

#include <dirent.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <exception>

#include <string>
#include <vector>

#include "door/CallerSlot.h"
#include "door/Collector.h"
#include "door/DoorRefusal.h"
#include "door/DoorSession.h"
#include "door/LineLock.h"
#include "door/LineUse.h"

int lineOfFolder(const std::string& name) {
  constexpr std::string_view prefix = "line-";
  if (name.compare(0, prefix.size(), prefix) != 0) return 0;
  int number = 0;
  std::size_t at = prefix.size();
  for (; at < name.size() && at < prefix.size() + 4 && name[at] >= '0' && name[at] <= '9'; ++at)
    number = number * 10 + (name[at] - '0');
  return at > prefix.size() && at < name.size() && name[at] == '-' ? number : 0;
}

namespace {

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

bool isFolder(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

/// Collects and removes dead session's folder `work` of line `number`, whose
/// lock the caller holds; a failed collection leaves it for the next try. A
/// session's own sweep tells only the log: its standard error is the caller's.
void sweepFolder(const DoorConfig& config, const std::string& work, int number, SweepCount& count, bool aloud) {
  SessionNote note = SessionNote::readFrom(work);
  note.line = number;
  try {
    if (!Collector(config.applications, config.host).collect(work, note).empty()) ++count.collected;
  } catch (const DoorRefusal& refusal) {
    if (aloud) say(std::string("could not collect the application: ") + refusal.what() + ": it stays in " + work);
    ::syslog(LOG_USER | LOG_ERR, "line %d: could not collect the application: %s: it stays in %s", number,
             refusal.what(), work.c_str());
    ++count.failed;
    count.stayed.push_back(work.substr(work.find_last_of('/') + 1));
    return;
  }
  if (removeFolder(work)) ++count.removed;
}

}  // namespace

SweepCount sweepLine(const DoorConfig& config, const LineLock& held) {
  SweepCount count;
  for (const std::string& name : namesIn(config.spool)) {
    std::string work = config.spool + "/" + name;
    if (lineOfFolder(name) == held.number() && isFolder(work)) sweepFolder(config, work, held.number(), count, false);
  }
  return count;
}

SweepCount sweepNamed(const DoorConfig& config, const LineLock& held, const std::vector<std::string>& names) {
  SweepCount count;
  for (const std::string& name : names) {
    std::string work = config.spool + "/" + name;
    if (lineOfFolder(name) == held.number() && name.find('/') == std::string::npos && isFolder(work))
      sweepFolder(config, work, held.number(), count, false);
  }
  return count;
}

SweepCount healLine(const DoorConfig& config, const LineLock& held) {
  LineUse last = LineUse::fromWords(held.number(), held.words());
  try {
    if (last.folder.empty()) return sweepLine(config, held);
    last.waiting.push_back(last.folder);
    return sweepNamed(config, held, last.waiting);
  } catch (const std::exception& failure) {
    ::syslog(LOG_USER | LOG_ERR, "line %d: cannot sweep: %s", held.number(), failure.what());
    return {};
  }
}

SweepCount sweepSpool(const DoorConfig& config) {
  SweepCount count;
  for (const std::string& name : namesIn(config.spool)) {
    int number = lineOfFolder(name);
    std::string work = config.spool + "/" + name;
    if (number <= 0 || !isFolder(work)) continue;
    auto line = LineLock::tryLine(config.spool, number);
    if (!line) {
      ++count.live;
      continue;
    }
    sweepFolder(config, work, number, count, true);
  }
  CallerSlot::tidy(config.spool);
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
