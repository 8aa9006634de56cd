// Walks a path from the root, folder by folder, to find the first step that
// fails and why. The door is linked statically, so the account's name is read
// from /etc/passwd itself rather than through the name service.
#include "door/PathAccess.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "door/SmallFiles.h"

namespace {

const char* verbFor(PathUse use) {
  switch (use) {
    case PathUse::readFile: return "read";
    case PathUse::readFolder: return "read the folder";
    case PathUse::writeFolder: return "write into the folder";
    case PathUse::runProgram: return "run";
  }
  // Reached only by a value outside the enumerators; the switch has no default, so a compiler can
  // warn when a new PathUse lacks its verb.
  return "use";
}

/// The folder that holds `path` ("/" for "/x").
std::string parentOf(const std::string& path) {
  auto slash = path.find_last_of('/');
  if (slash == std::string::npos || slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

// Takes the first passwd line whose third field equals the effective user id, compared as text. An
// unreadable or larger file than 4 MiB gives "uid N", just as an account without a line does.
std::string PathAccess::accountName() {
  uid_t uid = ::geteuid();
  std::string passwd;
  if (readSmallFile("/etc/passwd", passwd, 4 << 20, true)) {
    std::string_view rest = passwd;
    while (!rest.empty()) {
      auto end = rest.find('\n');
      std::string_view line = rest.substr(0, end);
      // Removed before the line is parsed, so that the continue below still moves on; a last line
      // without a newline empties the rest.
      rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
      // name:password:uid:...
      auto first = line.find(':');
      // A missing colon is passed along as npos, so one check of the third catches every short
      // line.
      auto second = first == std::string_view::npos ? first : line.find(':', first + 1);
      auto third = second == std::string_view::npos ? second : line.find(':', second + 1);
      if (third == std::string_view::npos) continue;
      if (line.substr(second + 1, third - second - 1) == std::to_string(uid)) return std::string(line.substr(0, first));
    }
  }
  return "uid " + std::to_string(uid);
}

// The first failing step decides the sentence. For /srv/x/y the loop tests /srv and then /srv/x,
// and the code after it tests y itself; the search starts at 1 because the root needs no step of
// its own.
std::string PathAccess::problem(const std::string& path, PathUse use) {
  std::string as = " as the account " + accountName();
  std::string cannot = "cannot " + std::string(verbFor(use)) + " " + path + as;
  if (path.empty() || path.front() != '/') return cannot + ": not an absolute path";
  // Every folder on the way must be one the account may enter.
  for (std::size_t next = path.find('/', 1); next != std::string::npos; next = path.find('/', next + 1)) {
    std::string step = path.substr(0, next);
    struct stat info {};
    if (::stat(step.c_str(), &info) != 0) {
      // stat needs search permission on the folders above, not on the step itself, so the refusal
      // is put down to the parent.
      if (errno == EACCES) return cannot + ": permission denied on " + parentOf(step);
      if (errno == ENOENT) return "there is no " + path + " (no " + step + ")";
      return cannot + ": " + step + " cannot be reached";
    }
    if (!S_ISDIR(info.st_mode)) return "there is no " + path + " (" + step + " is not a folder)";
    // Asked before going deeper, so that the sentence names this folder rather than the entry
    // below it.
    if (::access(step.c_str(), X_OK) != 0) return cannot + ": permission denied on " + step;
  }
  struct stat info {};
  // stat follows links: a link to a fitting target passes, and a dangling one is reported as
  // missing.
  if (::stat(path.c_str(), &info) != 0) {
    if (errno == EACCES) return cannot + ": permission denied on " + parentOf(path);
    if (errno == ENOENT) return "there is no " + path;
    return cannot + ": it cannot be reached";
  }
  bool folder = use == PathUse::readFolder || use == PathUse::writeFolder;
  if (folder && !S_ISDIR(info.st_mode)) return path + " is not a folder";
  if (!folder && !S_ISREG(info.st_mode)) return path + " is not a regular file";
  // A folder needs X_OK besides reading or writing, since without it the entries inside cannot be
  // opened or created.
  int mode = use == PathUse::readFile      ? R_OK
             : use == PathUse::readFolder  ? R_OK | X_OK
             : use == PathUse::writeFolder ? W_OK | X_OK
                                           : X_OK;
  if (::access(path.c_str(), mode) != 0) return cannot + ": permission denied on " + path;
  return "";
}
