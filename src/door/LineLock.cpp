// Taking a line: a non-blocking flock on the line's own file, tried first on
// the line let go last and then on the others in a random order.
#include "door/LineLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <numeric>

#include "door/DoorRefusal.h"

namespace {

/// The number the hint file names, or 0 when there is none of 1 to `lines`.
int readHint(const std::string& spool, int lines) {
  FileDescriptor file(::open(LineLock::hintOf(spool).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  char text[8] = {};
  if (!file || ::pread(file.get(), text, sizeof text - 1, 0) <= 0) return 0;
  int number = 0;
  for (const char* c = text; *c >= '0' && *c <= '9' && number <= lines; ++c) number = number * 10 + (*c - '0');
  return number >= 1 && number <= lines ? number : 0;
}

}  // namespace

std::string lineLabel(int number) {
  char label[16];
  std::snprintf(label, sizeof label, "%02d", number);
  return label;
}

std::string LineLock::fileOf(const std::string& spool, int number) {
  return spool + "/.line-" + lineLabel(number) + ".lock";
}

std::string LineLock::hintOf(const std::string& spool) { return spool + "/.line-hint"; }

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

std::optional<std::string> LineLock::heldBy(const std::string& spool, int number) {
  FileDescriptor file(::open(fileOf(spool, number).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  if (!file) return std::nullopt;  // never used
  // A shared lock: two lookers do not stop each other, and one held for an
  // instant only turns a caller to another line.
  while (::flock(file.get(), LOCK_SH | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return std::nullopt;
    char text[4096];
    ssize_t got = ::pread(file.get(), text, sizeof text, 0);
    return std::string(text, got > 0 ? static_cast<std::size_t>(got) : 0);
  }
  return std::nullopt;
}

std::optional<LineLock> LineLock::take(const std::string& spool, int lines) {
  int hint = readHint(spool, lines);
  if (hint)
    if (auto line = tryLine(spool, hint)) return line;
  // A random start and a random step prime to the number of lines visit
  // every line once, in an order that taken lines do not cluster along.
  unsigned random[2] = {0, 0};
  [[maybe_unused]] auto got = ::getrandom(random, sizeof random, GRND_NONBLOCK);
  const unsigned count = static_cast<unsigned>(lines);
  unsigned start = random[0] % count, step = 1;
  if (count > 2) {
    step = 1 + random[1] % (count - 1);
    while (std::gcd(step, count) != 1) step = step % (count - 1) + 1;
  }
  for (unsigned tried = 0, at = start; tried < count; ++tried, at = (at + step) % count) {
    int number = static_cast<int>(at) + 1;
    if (number == hint) continue;
    if (auto line = tryLine(spool, number)) return line;
  }
  return std::nullopt;
}

void LineLock::describe(const std::string& text) const {
  // Written over the last holder's words and padded to their length rather
  // than truncated first: a truncation costs a journal entry on every call.
  // Readers stop at the line's end. Best effort: --who shows a line without
  // words as held by someone unknown, and the next holder reads the spool.
  struct stat info {};
  std::string padded = text;
  if (::fstat(file_.get(), &info) == 0 && info.st_size > static_cast<off_t>(padded.size()) && info.st_size < 65536)
    padded.append(static_cast<std::size_t>(info.st_size) - padded.size(), ' ');
  [[maybe_unused]] auto wrote = ::pwrite(file_.get(), padded.data(), padded.size(), 0);
}

std::string LineLock::words() const {
  char text[4096];
  ssize_t got = ::pread(file_.get(), text, sizeof text, 0);
  return std::string(text, got > 0 ? static_cast<std::size_t>(got) : 0);
}

void LineLock::hintFree(const std::string& spool) const {
  FileDescriptor file(::open(hintOf(spool).c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600));
  char text[8];
  // Always four bytes, so that a write never leaves a longer number's tail.
  int size = std::snprintf(text, sizeof text, "%03d\n", number_);
  if (file) {
    [[maybe_unused]] auto wrote = ::pwrite(file.get(), text, static_cast<std::size_t>(size), 0);
  }
}
