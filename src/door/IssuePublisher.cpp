// Every step of a publish leaves the issue path naming a whole issue: the new
// folder is written and flushed under a name no caller uses, then a link to
// it is renamed over the issue path in one step. A publish cut anywhere (a
// kill, a power cut) leaves the old issue live or the new one, and the next
// publish clears what the cut one left.
#include "door/IssuePublisher.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <string>

#include "door/Collector.h"
#include "door/DoorRefusal.h"
#include "door/PathAccess.h"
#include "door/SmallFiles.h"
#include "system/FileDescriptor.h"

namespace {

// Also the first part of the live link's target, "issues/STAMP". The target is relative, so it
// resolves from the folder that holds the link, and liveTarget knows a published issue by this
// prefix.
constexpr std::string_view versionsName = "issues";
constexpr std::string_view previousName = "previous";

// Decides what prune may delete: names such as "previous", ".publish.lock" and "former-..." fail
// the test and are left alone.
bool isStamp(std::string_view name) {
  // YYYYMMDD-HHMMSS, maybe -N after it.
  if (name.size() < 15 || name[8] != '-') return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (i == 8) continue;
    if (i == 15) {
      // A name of 15 characters never gets here. With "-2" added it has 17 and passes; a bare dash
      // at the end makes 16 and is refused.
      if (name[i] != '-' || name.size() == 16) return false;
      continue;
    }
    if (name[i] < '0' || name[i] > '9') return false;
  }
  return true;
}

// The names are gathered and the folder closed before the caller acts, so callers can remove
// entries while they walk the list. A folder that cannot be opened gives an empty list.
std::vector<std::string> namesIn(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return names;
  while (dirent* entry = ::readdir(dir)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

// Flushing a file does not flush its name. A new entry or a rename is sure to outlast a power cut
// only once the folder holding it is flushed as well.
void syncFolder(const std::string& folder) {
  FileDescriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir || ::fsync(dir.get()) != 0) throw DoorRefusal("cannot flush the folder " + folder + " to disk");
}

std::string linkTarget(const std::string& path) {
  char target[4096];
  ssize_t size = ::readlink(path.c_str(), target, sizeof target - 1);
  // readlink adds no ending null, so the length it returns is what bounds the text. A path that is
  // missing or is no link gives an empty string.
  return size > 0 ? std::string(target, static_cast<std::size_t>(size)) : std::string();
}

/// Copies the issue's files from `from` into the new folder `to`, read-only
/// and flushed to disk.
void copyIssueFiles(const std::string& from, const std::string& to) {
  for (std::string_view name : issueFiles) {
    std::string source = from + "/" + std::string(name), copy = to + "/" + std::string(name);
    // O_NONBLOCK keeps the open from hanging on a named pipe; the S_ISREG test then refuses
    // whatever is not a regular file.
    FileDescriptor in(::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat info {};
    if (!in || ::fstat(in.get(), &info) != 0 || !S_ISREG(info.st_mode))
      throw DoorRefusal("cannot read " + source + ": " + PathAccess::problem(source, PathUse::readFile));
    FileDescriptor out(::open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!out) throw DoorRefusal("cannot write " + copy);
    char buffer[65536];
    for (;;) {
      ssize_t got = ::read(in.get(), buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) throw DoorRefusal("cannot read " + source);
      if (got == 0) break;
      if (!writeAll(out.get(), std::string_view(buffer, static_cast<std::size_t>(got))))
        throw DoorRefusal("cannot write " + copy + " (is the disk full?)");
    }
    // The mode is set through the open descriptor after the last write, so the umask has no say in
    // it and the copy becomes read-only only when whole.
    if (::fchmod(out.get(), 0444) != 0 || ::fsync(out.get()) != 0)
      throw DoorRefusal("cannot flush " + copy + " to disk");
  }
  syncFolder(to);
}

/// The refusal of `findings`' errors, one a line after the first.
[[noreturn]] void refuseFindings(const std::string& what, const IssueFindings& findings) {
  std::string message = "will not publish " + what + ":";
  for (const auto& error : findings.errors) message += "\n  " + error;
  // True because publish and back call this only before they point the issue's link at another
  // issue.
  message += "\nthe live issue is unchanged";
  throw DoorRefusal(message);
}

/// `text` with every `from` replaced by `to`.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  // The search resumes behind the inserted text, so a `to` that contains `from` is not replaced
  // again without end.
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

}  // namespace

IssuePublisher::IssuePublisher(const DoorConfig& config, IssueCheck check, StepHook hook)
    : config_(config), check_(std::move(check)), hook_(std::move(hook)) {
  issue_ = config.issue;
  while (issue_.size() > 1 && issue_.back() == '/') issue_.pop_back();
  // "/srv/door/issue/" gives the parent "/srv/door", the base "issue" and the versions folder
  // "/srv/door/issues". For "/issue" the parent is "/", which is left out below so that the result
  // is "/issues" and not "//issues". The path must hold a slash.
  auto slash = issue_.find_last_of('/');
  parent_ = slash == 0 ? "/" : issue_.substr(0, slash);
  base_ = issue_.substr(slash + 1);
  versions_ = (parent_ == "/" ? "" : parent_) + "/" + std::string(versionsName);
}

void IssuePublisher::refuseOthers() const {
  // With the base "issues" the link and the folder of versions would be one and the same path.
  if (base_ == versionsName)
    throw DoorRefusal(config_.path + ": the issue path " + issue_ +
                      " is named like the folder of published issues beside it; name it issue (issue = " + parent_ +
                      "/issue)");
  struct stat spool {};
  uid_t me = ::geteuid();
  // Root may always go on; another account must own the spool, and a spool that cannot be examined
  // counts as not owned.
  if (me != 0 && (::stat(config_.spool.c_str(), &spool) != 0 || spool.st_uid != me))
    throw DoorRefusal("publish as root or as the door's account, the owner of the spool " + config_.spool +
                      " (runuser -u ACCOUNT -- vorq-door --publish ...), not as the account " +
                      PathAccess::accountName());
  // The link is renamed in the issue's folder and the issues kept beside it.
  for (const std::string& folder : {parent_, versions_}) {
    // A versions folder that is not there yet is no problem, since the first publish makes it; the
    // parent must then be writable, which is tested first.
    if (folder == versions_ && ::access(folder.c_str(), F_OK) != 0) continue;
    std::string problem = PathAccess::problem(folder, PathUse::writeFolder);
    if (!problem.empty()) throw DoorRefusal(problem + "; fix: publish as root, or give the account that folder");
  }
}

// The caller owns the returned descriptor, and the lock lasts as long as it stays open. The kernel
// drops the lock when the process dies, so a lock file left behind blocks nobody. The versions
// folder must exist, since the file lies in it.
int IssuePublisher::lock() {
  std::string path = versions_ + "/.publish.lock";
  int fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) throw DoorRefusal("cannot open the publishing lock " + path);
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    throw DoorRefusal("another publish of " + issue_ + " is running; wait for its end and try again");
  }
  return fd;
}

void IssuePublisher::makeVersionsFolder() {
  struct stat info {};
  // lstat looks at the name itself, so a link is refused here even when it leads to a folder.
  if (::lstat(versions_.c_str(), &info) == 0) {
    if (!S_ISDIR(info.st_mode))
      throw DoorRefusal(versions_ + " is in the way: it must be the folder of published issues; move it away");
    return;
  }
  if (::mkdir(versions_.c_str(), 0755) != 0) {
    std::string problem = PathAccess::problem(parent_, PathUse::writeFolder);
    throw DoorRefusal("cannot make the folder of published issues " + versions_ + ": " +
                      (problem.empty() ? std::string("mkdir failed") : problem) + " (publish as root)");
  }
  syncFolder(parent_);
  step("versions-made");
}

// Call this only with the lock held: without it, the staged folder of a publish still running
// would be taken for a leftover and removed.
void IssuePublisher::clearLeftovers() {
  // A cut publish leaves at most a staged folder, a link not yet renamed,
  // and, after a cut migration, the former folder swapped aside.
  for (const auto& name : namesIn(versions_))
    if (name.starts_with(".new-")) removeFolder(versions_ + "/" + name);
  ::unlink((versions_ + "/.previous.new").c_str());
  ::unlink((parent_ + "/." + base_ + ".new").c_str());
  std::string swap = parent_ + "/." + base_ + ".swap";
  struct stat info {};
  if (::lstat(swap.c_str(), &info) == 0) {
    // A folder under this name is the former issue, already exchanged for the link, so the
    // migration only has to be finished. A link means the exchange never happened, and it can
    // simply go.
    if (S_ISDIR(info.st_mode)) {
      formerFolderAway(swap);
    } else {
      ::unlink(swap.c_str());
    }
  }
}

std::string IssuePublisher::newStamp() const {
  std::time_t now = std::time(nullptr);
  std::tm utc{};
  ::gmtime_r(&now, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &utc);
  std::string stamp = text;
  // A second stamp within the same second becomes STAMP-2, then STAMP-3. The lock keeps another
  // publish from taking the free name before it is used.
  for (int n = 2; ::access((versions_ + "/" + stamp).c_str(), F_OK) == 0; ++n)
    stamp = std::string(text) + "-" + std::to_string(n);
  return stamp;
}

std::string IssuePublisher::stage(const std::string& from) {
  // Staging inside the versions folder keeps the later rename within one file system. The ".new-"
  // prefix lets clearLeftovers find a folder that was cut off, and isStamp does not take it for an
  // issue.
  std::string staging = versions_ + "/.new-" + std::to_string(::getpid());
  removeFolder(staging);
  if (::mkdir(staging.c_str(), 0755) != 0) throw DoorRefusal("cannot make " + staging);
  try {
    copyIssueFiles(from, staging);
  } catch (...) {
    removeFolder(staging);
    throw;
  }
  return staging;
}

// `folder` must be the one that holds `link`, since it is flushed to make the rename last. The
// target is written into the link as given and is not checked here.
void IssuePublisher::pointLink(const std::string& link, const std::string& target, const std::string& folder) {
  auto slash = link.find_last_of('/');
  // "/srv/door/issue" gives "/srv/door/.issue.new", and the versions folder's "previous" gives
  // ".previous.new": the two names clearLeftovers unlinks.
  std::string fresh = link.substr(0, slash + 1) + "." + link.substr(slash + 1) + ".new";
  ::unlink(fresh.c_str());
  if (::symlink(target.c_str(), fresh.c_str()) != 0) throw DoorRefusal("cannot make the link " + fresh);
  // The rename replaces the old link in one step, so a caller opening the path finds the old
  // target or the new one, never a gap.
  if (::rename(fresh.c_str(), link.c_str()) != 0) {
    ::unlink(fresh.c_str());
    throw DoorRefusal("cannot rename " + fresh + " over " + link);
  }
  syncFolder(folder);
}

std::string IssuePublisher::liveTarget() const {
  std::string target = linkTarget(issue_);
  std::string prefix = std::string(versionsName) + "/";
  // Returns the bare stamp: "issues/STAMP" gives "STAMP". A plain folder, a link leading elsewhere
  // or a link whose folder is gone gives "", which callers read as no published issue being live.
  if (!target.starts_with(prefix)) return "";
  struct stat info {};
  if (::stat((parent_ + "/" + target).c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return "";
  return target.substr(prefix.size());
}

std::string IssuePublisher::previousTarget() const {
  std::string stamp = linkTarget(versions_ + "/" + std::string(previousName));
  struct stat info {};
  // The previous link holds a bare stamp beside itself; a target with a slash would lead out of
  // the versions folder and counts as none.
  if (stamp.empty() || stamp.find('/') != std::string::npos || ::stat((versions_ + "/" + stamp).c_str(), &info) != 0 ||
      !S_ISDIR(info.st_mode))
    return "";
  return stamp;
}

// Call this only once the issue's files are stored in the versions folder, because a folder
// holding nothing else is deleted here.
void IssuePublisher::formerFolderAway(const std::string& former) {
  // The former issue folder's five files are in issues/ already; anything
  // else the sysop kept there is kept.
  bool onlyIssue = true;
  for (const auto& name : namesIn(former))
    onlyIssue = onlyIssue && std::find(std::begin(issueFiles), std::end(issueFiles), name) != std::end(issueFiles);
  if (onlyIssue) {
    removeFolder(former);
  } else {
    // One extra name keeps the whole folder. The "former-" prefix makes isStamp fail, so no later
    // prune removes it.
    std::string kept = versions_ + "/former-" + newStamp();
    if (::rename(former.c_str(), kept.c_str()) != 0) throw DoorRefusal("cannot move " + former + " to " + kept);
    ::syslog(LOG_USER | LOG_NOTICE, "the former issue folder %s is kept as %s", issue_.c_str(), kept.c_str());
  }
}

void IssuePublisher::migratePlainFolder() {
  struct stat info {};
  if (::lstat(issue_.c_str(), &info) != 0) {
    if (errno == ENOENT) return;  // nothing published yet: the first publish makes the link
    throw DoorRefusal(PathAccess::problem(issue_, PathUse::readFolder));
  }
  // A link that already leads to a published issue needs no migration, which makes this step do
  // nothing on later publishes.
  if (S_ISLNK(info.st_mode) && !liveTarget().empty()) return;
  // A plain folder (or a link of the sysop's own): its issue becomes the
  // first published one, swapped in for the folder in one step.
  std::string stamp = newStamp();
  std::string staging = stage(issue_);
  std::string stored = versions_ + "/" + stamp;
  if (::rename(staging.c_str(), stored.c_str()) != 0) throw DoorRefusal("cannot rename " + staging + " to " + stored);
  syncFolder(versions_);
  step("migration-stored");
  std::string swap = parent_ + "/." + base_ + ".swap";
  ::unlink(swap.c_str());
  if (::symlink((std::string(versionsName) + "/" + stamp).c_str(), swap.c_str()) != 0)
    throw DoorRefusal("cannot make the link " + swap);
  if (S_ISDIR(info.st_mode)) {
    // A plain rename cannot put a link in place of a folder. The exchange does it in one step,
    // after which the ".swap" name holds the former folder and the issue path the link.
    if (::renameat2(AT_FDCWD, swap.c_str(), AT_FDCWD, issue_.c_str(), RENAME_EXCHANGE) != 0) {
      ::unlink(swap.c_str());
      throw DoorRefusal("cannot swap the issue folder " + issue_ +
                        " for a link in one step (the file system lacks RENAME_EXCHANGE): move it to " + stored +
                        " and make " + issue_ + " a link to issues/" + stamp + " by hand");
    }
    // The exchange must be on disk before the former folder is removed; otherwise a power cut
    // could bring back the old name with its files already gone.
    syncFolder(parent_);
    step("migration-swapped");
    formerFolderAway(swap);
  } else {
    // A link can be replaced by an ordinary rename; the folder the sysop's own link led to is left
    // as it is.
    if (::rename(swap.c_str(), issue_.c_str()) != 0) throw DoorRefusal("cannot rename " + swap + " over " + issue_);
    syncFolder(parent_);
  }
  ::syslog(LOG_USER | LOG_NOTICE, "the issue folder %s is now a link to %s", issue_.c_str(), stored.c_str());
  step("migrated");
}

// Either name may be empty, and an empty one matches no entry. Whatever is not a stamp stays.
void IssuePublisher::prune(const std::string& live, const std::string& previous) const {
  for (const auto& name : namesIn(versions_))
    if (isStamp(name) && name != live && name != previous) removeFolder(versions_ + "/" + name);
}

IssuePublisher::Outcome IssuePublisher::publish(const std::string& fromGiven) {
  refuseOthers();
  std::string from = fromGiven;
  while (from.size() > 1 && from.back() == '/') from.pop_back();
  // Checked where it is first, so that a refusal changes nothing at all.
  IssueFindings findings = check_.check(from);
  if (!findings.errors.empty()) refuseFindings(from, findings);

  // The order matters: the lock file lies in the versions folder, so the folder comes first, and
  // clearing and migrating need the lock.
  makeVersionsFolder();
  FileDescriptor held(lock());
  clearLeftovers();
  migratePlainFolder();
  // Read after the migration, so that a plain folder just turned into a published issue counts as
  // the previous one and can be gone back to.
  std::string old = liveTarget();

  std::string staging = stage(from);
  step("staged");
  // The copy is what callers get: it is checked again, in case the files
  // changed while they were copied.
  IssueFindings again = check_.check(staging);
  if (!again.errors.empty()) {
    removeFolder(staging);
    // The staged folder is gone by now, so the messages are made to name the folder the sysop
    // gave.
    for (auto& error : again.errors) error = replaced(error, staging, from);
    refuseFindings(from + " (it changed while it was copied)", again);
  }
  // A migration within the same second has already taken the plain stamp, and this issue then gets
  // the one ending in "-2".
  std::string stamp = newStamp();
  std::string stored = versions_ + "/" + stamp;
  if (::rename(staging.c_str(), stored.c_str()) != 0) throw DoorRefusal("cannot rename " + staging + " to " + stored);
  syncFolder(versions_);
  step("stored");
  // The old issue is noted before the switch. A cut between the two leaves both links on the old
  // issue, which back treats as having no previous one.
  if (!old.empty()) {
    pointLink(versions_ + "/" + std::string(previousName), old, versions_);
    step("previous-noted");
  }
  pointLink(issue_, std::string(versionsName) + "/" + stamp, parent_);
  step("switched");
  // Older issues go only after the new link is in place and flushed; the new issue and the one it
  // replaced are kept.
  prune(stamp, old);
  step("pruned");
  ::syslog(LOG_USER | LOG_NOTICE, "published %s from %s as %s (previous %s), by %s", issue_.c_str(), from.c_str(),
           stored.c_str(), old.empty() ? "none" : old.c_str(), PathAccess::accountName().c_str());
  Outcome outcome{stored, old.empty() ? "" : versions_ + "/" + old, findings.warnings};
  return outcome;
}

IssuePublisher::Outcome IssuePublisher::back() {
  refuseOthers();
  struct stat info {};
  // This comes before the lock, which needs the folder to exist; going back does not make one.
  if (::lstat(versions_.c_str(), &info) != 0)
    throw DoorRefusal("no issue was published with --publish here (" + versions_ +
                      " is missing): nothing to go back to");
  FileDescriptor held(lock());
  clearLeftovers();
  std::string live = liveTarget();
  std::string previous = previousTarget();
  if (previous.empty() || previous == live)
    throw DoorRefusal("there is no previous issue in " + versions_ + " to go back to; publish one with --publish DIR");
  // The stored issue is checked anew before the switch, so one that no longer passes is refused
  // while the live one stays.
  IssueFindings findings = check_.check(versions_ + "/" + previous);
  if (!findings.errors.empty()) refuseFindings("the previous issue " + versions_ + "/" + previous, findings);
  pointLink(issue_, std::string(versionsName) + "/" + previous, parent_);
  step("switched");
  // The two links trade targets and nothing is pruned: with B live and A previous, going back
  // gives A live and B previous, and a second call returns to B.
  if (!live.empty()) {
    pointLink(versions_ + "/" + std::string(previousName), live, versions_);
    step("previous-noted");
  }
  ::syslog(LOG_USER | LOG_NOTICE, "went back on %s to %s/%s (previous %s), by %s", issue_.c_str(), versions_.c_str(),
           previous.c_str(), live.empty() ? "none" : live.c_str(), PathAccess::accountName().c_str());
  return {versions_ + "/" + previous, live.empty() ? "" : versions_ + "/" + live, findings.warnings};
}
