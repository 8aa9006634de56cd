// Slot files are removed by whoever holds their lock (the leaving session, or
// the sweep for a dead one). A taker that locked a file just removed holds a
// name nobody else sees, so after locking it checks that the name is still
// its file and otherwise starts that slot again.
#include "door/CallerSlot.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <vector>

#include "door/DoorRefusal.h"

namespace {

constexpr std::string_view prefix = ".caller-";
constexpr std::string_view suffix = ".lock";

/// `key` with every character a name may not hold as '_', at most 64 of them.
std::string nameOf(const std::string& key) {
  std::string name;
  for (char c : key.substr(0, 64))
    name +=
        (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' || c == ':' ? c : '_';
  return name.empty() ? "_" : name;
}

/// Locks `file` without waiting; false when someone else holds it.
bool lockNow(int file, const std::string& path) {
  while (::flock(file, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) return false;
    if (errno != EINTR) throw DoorRefusal("cannot lock " + path);
  }
  return true;
}

/// Whether `path` still names the open `file`.
bool stillNamed(int file, const std::string& path) {
  struct stat held {
  }, named{};
  return ::fstat(file, &held) == 0 && ::lstat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
         held.st_ino == named.st_ino;
}

}  // namespace

std::string CallerSlot::fileOf(const std::string& spool, const std::string& key, int number) {
  return spool + "/" + std::string(prefix) + nameOf(key) + "-" + std::to_string(number) + std::string(suffix);
}

std::optional<CallerSlot> CallerSlot::take(const std::string& spool, const std::string& key, int limit) {
  for (int number = 1; number <= limit; ++number) {
    std::string path = fileOf(spool, key, number);
    for (int attempt = 0; attempt < 100; ++attempt) {
      // Not closed on exec: vorq holds the slot too, should the door die first.
      FileDescriptor file(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW, 0600));
      if (!file) throw DoorRefusal("cannot open " + path);
      if (!lockNow(file.get(), path)) break;  // held: the next slot
      if (stillNamed(file.get(), path)) return CallerSlot(path, std::move(file));
    }
  }
  return std::nullopt;
}

CallerSlot::~CallerSlot() {
  if (file_) ::unlink(path_.c_str());
}

CallerSlot& CallerSlot::operator=(CallerSlot&& other) noexcept {
  if (this != &other) {
    if (file_) ::unlink(path_.c_str());
    path_ = std::move(other.path_);
    file_ = std::move(other.file_);
  }
  return *this;
}

int CallerSlot::tidy(const std::string& spool) {
  std::vector<std::string> names;
  if (DIR* listing = ::opendir(spool.c_str())) {
    while (dirent* entry = ::readdir(listing)) {
      std::string_view name = entry->d_name;
      if (name.size() > prefix.size() + suffix.size() && name.substr(0, prefix.size()) == prefix &&
          name.substr(name.size() - suffix.size()) == suffix)
        names.emplace_back(name);
    }
    ::closedir(listing);
  }
  int removed = 0;
  for (const std::string& name : names) {
    std::string path = spool + "/" + name;
    FileDescriptor file(::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (file && lockNow(file.get(), path) && stillNamed(file.get(), path) && ::unlink(path.c_str()) == 0) ++removed;
  }
  return removed;
}
