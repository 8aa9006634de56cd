// Taking a line: a non-blocking flock on the line's own file.
#include "door/LineLock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <cstdio>

#include "door/DoorRefusal.h"

std::string lineLabel(int number) {
  char label[16];
  std::snprintf(label, sizeof label, "%02d", number);
  return label;
}

std::string LineLock::fileOf(const std::string& spool, int number) {
  return spool + "/.line-" + lineLabel(number) + ".lock";
}

// None means just one thing, that the lock is held elsewhere; other failures throw, so a broken
// spool is not mistaken for a busy line. The file's existence says nothing, only the flock does.
std::optional<LineLock> LineLock::tryLine(const std::string& spool, int number) {
  std::string path = fileOf(spool, number);
  FileDescriptor file(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW, 0600));
  if (!file) throw DoorRefusal("cannot open the line's lock " + path);
  while (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) return std::nullopt;
    if (errno != EINTR) throw DoorRefusal("cannot lock the line's lock " + path);
  }
  return LineLock(number, std::move(file));
}

// Tries the lowest number first, and the lock taken while testing is the one returned, so no other
// session can slip in between.
std::optional<LineLock> LineLock::take(const std::string& spool, int lines) {
  for (int number = 1; number <= lines; ++number)
    if (auto line = tryLine(spool, number)) return line;
  return std::nullopt;
}
