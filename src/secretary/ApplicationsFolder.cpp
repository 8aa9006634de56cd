// The folder is read through one descriptor per folder and each file opened
// relative to it without following links, so a name in it is only ever a
// name in it. Nothing is written but by rename, and fsync of both folders.
#include "secretary/ApplicationsFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <utility>

#include "secretary/PermissionAdvice.h"
#include "secretary/ShownText.h"
#include "secretary/ToolError.h"
#include "system/FileDescriptor.h"

namespace {

// Lists the applications folder, finds one file by its ID and moves it between the folder and
// handled/. A scan reads the entries of both folders, notes which inodes carry a collected name,
// and then turns entries into Applications, with trouble in a single file kept as its problem
// text. Finding runs a fresh scan and returns a copy, whose handled flag later tells the move its
// direction. Each public call opens the folders anew, so a move can still fail on a file that
// changed after it was found.
constexpr std::string_view incomingPrefix = ".incoming-";

// Gives a modification time the same form as the stamp in a collected name, so that files of
// either sort can be ordered together by comparing text.
std::string utcStamp(std::time_t t) {
  std::tm parts{};
  gmtime_r(&t, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &parts);
  return text;
}

/// A folder's entries with what lstat says of each.
struct Entry {
  std::string name;
  struct stat info;
};

/// `what` with the reason for errno; for a permission denied, with what to
/// do about it, judged from the folder `folder`'s owner, group and mode.
std::string deniedOrFailed(const std::string& what, int folder) {
  struct stat info;
  if (errno != EACCES || ::fstat(folder, &info) != 0) return withErrno(what);
  return what + ": permission denied" + permissionAdvice(info, true, info.st_gid, Identity::current());
}

std::vector<Entry> entriesOf(int folder, const std::string& path) {
  int copy = ::dup(folder);
  if (copy < 0) throw ToolError(withErrno("cannot read " + path));
  DIR* dir = ::fdopendir(copy);
  if (!dir) {
    ::close(copy);
    throw ToolError(withErrno("cannot read " + path));
  }
  std::vector<Entry> entries;
  errno = 0;
  while (dirent* e = ::readdir(dir)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    Entry entry{name, {}};
    if (::fstatat(folder, name.c_str(), &entry.info, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) continue;  // gone meanwhile
      // A folder that may be listed but not searched: its files cannot be read.
      int failure = errno;
      ::closedir(dir);
      errno = failure;
      throw ToolError(deniedOrFailed("cannot read " + path, folder));
    }
    entries.push_back(std::move(entry));
  }
  int failure = errno;
  ::closedir(dir);
  if (failure != 0) {
    errno = failure;
    throw ToolError(withErrno("cannot read " + path));
  }
  return entries;
}

/// The file's bytes, or a problem saying why they were not read whole.
/// `folderGroup` is the group the file should have, its folder's.
std::string readInto(int folder, const Entry& entry, gid_t folderGroup, Application& application) {
  FileDescriptor fd(::openat(folder, entry.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd && errno == EACCES)
    return "cannot be read: permission denied" + permissionAdvice(entry.info, false, folderGroup, Identity::current());
  struct stat info;
  if (!fd || ::fstat(fd.get(), &info) != 0) return withErrno("cannot be read");
  if (!S_ISREG(info.st_mode)) return "not a regular file";
  application.size = info.st_size;
  // A file too long to be a record is read only as far as show shows it.
  bool tooLong = static_cast<std::size_t>(info.st_size) > ApplicationsFolder::readLimit;
  std::size_t limit = tooLong ? ApplicationsFolder::beginningRead : ApplicationsFolder::readLimit;
  std::string bytes;
  char buffer[8192];
  for (;;) {
    std::size_t wanted = std::min(sizeof buffer, limit + 1 - std::min(limit + 1, bytes.size()));
    if (wanted == 0) break;
    ssize_t n = ::read(fd.get(), buffer, wanted);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return withErrno("cannot be read");
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  if (tooLong || bytes.size() > ApplicationsFolder::readLimit) {
    if (bytes.size() > ApplicationsFolder::beginningRead) bytes.resize(ApplicationsFolder::beginningRead);
    application.bytes = std::move(bytes);
    if (!tooLong) return "too long: it grew while being read";
    return "too long: " + std::to_string(info.st_size) + " bytes, where a record has at most " +
           std::to_string(RecordReading::largestRecord);
  }
  application.bytes = std::move(bytes);
  application.bytesWhole = true;
  return "";
}

/// The first folder on the way to `path` that the user may not search, or
/// empty when there is none.
std::string unsearchableAbove(const std::string& path) {
  for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    std::string above = path.substr(0, slash);
    if (::faccessat(AT_FDCWD, above.c_str(), X_OK, AT_EACCESS) != 0 && errno == EACCES) return above;
  }
  if (!path.starts_with('/') && ::faccessat(AT_FDCWD, ".", X_OK, AT_EACCESS) != 0) return ".";
  return "";
}

FileDescriptor openFolder(const std::string& path) {
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd) return fd;
  if (errno != EACCES) throw ToolError(withErrno("cannot open the applications folder " + path));
  // Said as what to do: the folder's group to join, or the folder above
  // that keeps the user out.
  struct stat info;
  if (::stat(path.c_str(), &info) == 0)
    throw ToolError("cannot read " + path + ": permission denied" +
                    permissionAdvice(info, true, info.st_gid, Identity::current()));
  std::string above = unsearchableAbove(path);
  if (!above.empty() && ::stat(above.c_str(), &info) == 0)
    throw ToolError("cannot read " + path + ": permission denied on " + above +
                    permissionAdvice(info, true, info.st_gid, Identity::current()));
  throw ToolError("cannot read " + path + ": permission denied");
}

/// The collected files of both folders by their inode: an .incoming- file
/// that is one of them is what a collection left behind after its link.
using CollectedFiles = std::map<std::pair<dev_t, ino_t>, std::string>;

// Device and inode together identify a file whatever it is called, which is how two hard-linked
// names are recognised as one. The prefix makes the stored name tell the folder, as in handled/
// before the name.
void addCollected(const std::vector<Entry>& entries, std::string_view prefix, CollectedFiles& files) {
  for (const Entry& entry : entries)
    if (S_ISREG(entry.info.st_mode) && CollectedName::parse(entry.name))
      files[{entry.info.st_dev, entry.info.st_ino}] = std::string(prefix) + entry.name;
}

/// The files of one folder's `entries`; `handled` says which of the two it is.
void scanEntries(int folder, const std::vector<Entry>& entries, bool handled, gid_t folderGroup, std::time_t now,
                 const CollectedFiles& collectedFiles, std::vector<Application>& found) {
  for (const Entry& entry : entries) {
    bool directory = S_ISDIR(entry.info.st_mode);
    if (directory && !handled && entry.name == ApplicationsFolder::handledFolder) continue;
    bool incoming = entry.name.starts_with(incomingPrefix) && !directory;
    if (entry.name.starts_with(".") && !incoming) continue;  // hidden files and folders are nobody's applications
    if (incoming && now - entry.info.st_mtime < ApplicationsFolder::unfinishedAge) continue;  // still going on

    Application application;
    application.fileName = entry.name;
    application.handled = handled;
    application.collected = CollectedName::parse(entry.name);
    application.kind = application.collected ? Application::Kind::collected
                       : incoming            ? Application::Kind::unfinished
                                             : Application::Kind::stray;
    application.stamp = application.collected ? application.collected->stamp : utcStamp(entry.info.st_mtime);

    if (S_ISLNK(entry.info.st_mode)) {
      application.problem = "a symbolic link, not followed";
    } else if (directory) {
      application.problem = "a folder, not a file";
    } else if (!S_ISREG(entry.info.st_mode)) {
      application.problem = "not a regular file";
    } else {
      application.problem = readInto(folder, entry, folderGroup, application);
      if (application.problem.empty()) {
        application.reading = RecordReading::read(application.bytes);
        if (!application.reading.complete()) application.problem = application.reading.problem;
      }
    }
    std::string because;
    if (application.kind == Application::Kind::unfinished) {
      auto same = collectedFiles.find({entry.info.st_dev, entry.info.st_ino});
      because = same != collectedFiles.end()
                    ? "left over from a collection that finished: the same file as " + same->second
                    : "a collection that never finished, " + std::to_string((now - entry.info.st_mtime) / 60) +
                          " minutes old";
    } else if (application.kind == Application::Kind::stray) {
      because = "its name is not a collected application's";
    }
    if (!because.empty())
      application.problem = application.problem.empty() ? because : because + "; " + application.problem;
    found.push_back(std::move(application));
  }
}

/// Gives the folder `made`, just made in `parent` as handled/, the mode and
/// group of `parent` (`info`): mkdir applied the umask and, without a setgid
/// parent, the user's own group, which would lock the other officers out.
/// On a failure the empty folder is taken away again, so that a later done
/// makes it anew.
void giveFolderMode(int parent, int made, const struct stat& info, const std::string& path) {
  auto undo = [&](const std::string& what) {
    std::string message = withErrno(what);
    ::unlinkat(parent, std::string(ApplicationsFolder::handledFolder).c_str(), AT_REMOVEDIR);
    throw ToolError(message);
  };
  struct stat now;
  if (::fstat(made, &now) != 0) undo("cannot read " + path);
  if (now.st_gid != info.st_gid && ::fchown(made, static_cast<uid_t>(-1), info.st_gid) != 0)
    undo("cannot give " + path + " the applications folder's group " + groupName(info.st_gid));
  if (::fchmod(made, info.st_mode & 07777) != 0) undo("cannot give " + path + " the applications folder's mode");
}

std::string under(const std::string& folder, std::string_view name) { return folder + "/" + std::string(name); }

void syncFolder(int folder) { ::fsync(folder); }  // the rename is done; this only makes it durable sooner

}  // namespace

// The ending is matched in capitals only; a name without it is its own ID.
std::string Application::id() const {
  std::string_view name = fileName;
  if (name.ends_with(".TXT")) name.remove_suffix(4);
  return std::string(name);
}

// Trailing slashes are dropped so that paths in messages join with a single one, but the root
// stays "/".
ApplicationsFolder::ApplicationsFolder(std::string path, std::time_t now) : path_(std::move(path)), now_(now) {
  while (path_.size() > 1 && path_.back() == '/') path_.pop_back();
}

std::vector<Application> ApplicationsFolder::scan(bool withHandled) const {
  FileDescriptor folder = openFolder(path_);
  struct stat folderInfo;
  if (::fstat(folder.get(), &folderInfo) != 0) throw ToolError(withErrno("cannot read " + path_));
  std::vector<Entry> waiting = entriesOf(folder.get(), path_);
  std::vector<Entry> handledEntries;
  const std::string handledPath = under(path_, handledFolder);
  FileDescriptor handled(
      ::openat(folder.get(), std::string(handledFolder).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (handled)
    handledEntries = entriesOf(handled.get(), handledPath);
  else if (errno == EACCES && withHandled)
    throw ToolError(deniedOrFailed("cannot read " + handledPath, folder.get()));
  else if (errno != ENOENT && withHandled)
    throw ToolError(withErrno("cannot open " + handledPath));
  CollectedFiles collectedFiles;
  addCollected(waiting, "", collectedFiles);
  addCollected(handledEntries, std::string(handledFolder) + "/", collectedFiles);

  std::vector<Application> found;
  scanEntries(folder.get(), waiting, false, folderInfo.st_gid, now_, collectedFiles, found);
  if (withHandled && handled)
    scanEntries(handled.get(), handledEntries, true, folderInfo.st_gid, now_, collectedFiles, found);
  std::stable_sort(found.begin(), found.end(), [](const Application& a, const Application& b) {
    if (a.stamp != b.stamp) return a.stamp > b.stamp;
    return a.fileName > b.fileName;
  });
  return found;
}

// Tries whole names before beginnings, so an ID that also begins a longer name can still be
// reached: with A.TXT and AB.TXT present, A finds the first instead of being ambiguous. A slash or
// a hidden name other than .incoming- is refused before the folder is read.
Application ApplicationsFolder::find(std::string_view id, Where where) const {
  if (id.empty() || id.find('/') != std::string_view::npos || (id.front() == '.' && !id.starts_with(incomingPrefix)))
    throw ToolError("'" + ShownText::visibleName(id) + "' is not an application's ID");
  std::vector<Application> all = scan(where != Where::waiting);
  std::vector<Application> candidates;
  for (Application& a : all) {
    if (a.kind == Application::Kind::unfinished && where != Where::both) continue;  // shown, never moved
    if (where == Where::handled && !a.handled) continue;
    if (where == Where::waiting && a.handled) continue;
    candidates.push_back(std::move(a));
  }
  // The waiting one first, where a name is in both places.
  std::stable_partition(candidates.begin(), candidates.end(), [](const Application& a) { return !a.handled; });
  for (const Application& a : candidates)
    if (a.fileName == id || a.id() == id) return a;
  // These point into candidates, which must not change until the chosen one has been copied out by
  // the return.
  std::vector<const Application*> matches;
  for (const Application& a : candidates)
    if (a.fileName.starts_with(id)) matches.push_back(&a);
  std::string place = where == Where::handled ? " among the handled ones" : where == Where::waiting ? " waiting" : "";
  if (matches.empty()) throw ToolError("no application " + ShownText::visibleName(id) + place);
  if (matches.size() > 1)
    throw ToolError(ShownText::visibleName(id) + " is the beginning of " + std::to_string(matches.size()) +
                    " applications' names: give more of it");
  return *matches.front();
}

void ApplicationsFolder::move(const Application& application) const {
  FileDescriptor folder = openFolder(path_);
  std::string handledName(handledFolder);
  bool made = false;
  struct stat info;
  if (!application.handled) {
    if (::fstat(folder.get(), &info) != 0) throw ToolError(withErrno("cannot read " + path_));
    made = ::mkdirat(folder.get(), handledName.c_str(), info.st_mode & 07777) == 0;
    if (!made && errno != EEXIST) throw ToolError(withErrno("cannot make " + under(path_, handledFolder)));
  }
  FileDescriptor handled(::openat(folder.get(), handledName.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!handled) throw ToolError(withErrno("cannot open " + under(path_, handledFolder)));
  if (made) giveFolderMode(folder.get(), handled.get(), info, under(path_, handledFolder));
  int from = application.handled ? handled.get() : folder.get();
  int to = application.handled ? folder.get() : handled.get();
  const char* name = application.fileName.c_str();
  int moved = ::renameat2(from, name, to, name, RENAME_NOREPLACE);
  if (moved != 0 && errno == EINVAL) {
    // A file system without the no-replace rename: a link never replaces a
    // file either, and the unlink only drops the old name of the same file.
    moved = ::linkat(from, name, to, name, 0);
    if (moved == 0 && ::unlinkat(from, name, 0) != 0)
      throw ToolError(withErrno("moved " + application.fileName + " but cannot remove its old name"));
  }
  if (moved != 0) {
    std::string target = application.handled ? path_ : under(path_, handledFolder);
    if (errno == EEXIST)
      throw ToolError("cannot move " + application.fileName + ": " + target + " has one of that name");
    throw ToolError(withErrno("cannot move " + application.fileName + " to " + target));
  }
  syncFolder(to);
  syncFolder(from);
}
