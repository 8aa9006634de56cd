// The collection's steps. The application is written to a temporary named
// after the working folder, fsync'ed, hard-linked to its final name (a link
// never replaces a file) and then marked collected by a rename inside the
// working folder; only then is the temporary dropped. A temporary with a
// second link therefore means "linked but not yet marked", and a marked
// application means "collected": a run taken up again recognises both.
#include "door/Collector.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <utility>

#include "door/DoorRefusal.h"
#include "door/SmallFiles.h"
#include "system/FileDescriptor.h"

namespace {

constexpr const char* markerName = ".collected";
constexpr std::size_t largestApplication = 1 << 20;

std::string baseName(const std::string& path) {
  auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

bool CollectionSteps::write(int fd, std::string_view bytes) { return writeAll(fd, bytes); }
int CollectionSteps::sync(int fd) { return ::fsync(fd); }
int CollectionSteps::link(const char* from, const char* to) { return ::link(from, to); }
int CollectionSteps::rename(const char* from, const char* to) { return ::rename(from, to); }
int CollectionSteps::unlink(const char* path) { return ::unlink(path); }

std::string Collector::incomingFor(const std::string& work) const {
  return applications_ + "/.incoming-" + baseName(work);
}

std::string Collector::collect(const std::string& work, const SessionNote& note) const {
  const std::string application = work + "/" + applicationName;
  const std::string marker = work + "/" + markerName;
  const std::string incoming = incomingFor(work);
  CollectionSteps system;
  CollectionSteps& step = steps_ ? *steps_ : system;
  struct stat info {};
  if (::lstat(marker.c_str(), &info) == 0) {  // collected; only the temporary may be left
    step.unlink(incoming.c_str());
    return {};
  }
  if (::lstat(application.c_str(), &info) != 0) {
    if (errno != ENOENT) throw DoorRefusal("cannot look at " + application);
    step.unlink(incoming.c_str());
    return {};
  }
  if (!S_ISREG(info.st_mode)) throw DoorRefusal(application + " is not a plain file");
  struct stat earlier {};
  if (::lstat(incoming.c_str(), &earlier) == 0) {
    if (S_ISREG(earlier.st_mode) && earlier.st_nlink > 1) {
      // An earlier run linked it and was cut short before marking it.
      if (step.rename(application.c_str(), marker.c_str()) != 0) throw DoorRefusal("cannot mark " + application);
      step.unlink(incoming.c_str());
      return {};
    }
    step.unlink(incoming.c_str());  // a temporary an earlier run never linked
  }
  std::string bytes;
  if (!readSmallFile(application, bytes, largestApplication)) throw DoorRefusal("cannot read " + application);
  if (bytes.empty()) return {};  // the form was started but not finished

  {
    FileDescriptor file(::open(incoming.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0640));
    bool written =
        file && step.write(file.get(), bytes) && ::fchmod(file.get(), 0640) == 0 && step.sync(file.get()) == 0;
    if (!written) {
      step.unlink(incoming.c_str());
      throw DoorRefusal("cannot write " + incoming);
    }
  }
  char stamp[32];
  std::time_t now = std::time(nullptr);
  std::tm utc{};
  ::gmtime_r(&now, &utc);
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &utc);
  std::string prefix =
      applications_ + "/" + stamp + "-" + note.tag() + "-" + host_ + "-" + std::to_string(note.pid) + "-";
  std::string target;
  for (int sequence = 1;; ++sequence) {
    target = prefix + std::to_string(sequence) + ".TXT";
    if (step.link(incoming.c_str(), target.c_str()) == 0) break;
    if (errno != EEXIST || sequence == 1000) {
      step.unlink(incoming.c_str());
      throw DoorRefusal("cannot link " + target);
    }
  }
  if (step.rename(application.c_str(), marker.c_str()) != 0) throw DoorRefusal("cannot mark " + application);
  step.unlink(incoming.c_str());
  ::syslog(LOG_USER | LOG_INFO, "line %s: collected %s", std::to_string(note.line).c_str(), target.c_str());
  return target;
}

bool removeFolder(const std::string& path) {
  std::error_code error;
  std::filesystem::remove_all(path, error);
  return !error;
}
