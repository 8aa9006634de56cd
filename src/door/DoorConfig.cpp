// Reading and checking door.conf, with the messages the sysop sees.
#include "door/DoorConfig.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string>

#include "door/DoorRefusal.h"
#include "system/FileDescriptor.h"

namespace {

std::string_view trimmed(std::string_view text) {
  constexpr std::string_view space = " \t\r\n\v\f";
  auto first = text.find_first_not_of(space);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(space) - first + 1);
}

bool hostNameCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
}

/// A whole number from `low` to `high`, or -1.
int numberIn(std::string_view text, int low, int high) {
  if (text.empty() || text.size() > 6) return -1;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
  }
  return value >= low && value <= high ? value : -1;
}

bool isFolderWeCanUse(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && ::access(path.c_str(), W_OK | X_OK) == 0;
}

bool isProgram(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::string defaultHostName() {
  char name[HOST_NAME_MAX + 1] = {};
  std::string host;
  if (::gethostname(name, sizeof name - 1) == 0) {
    for (const char* c = name; *c && host.size() < 64; ++c)
      if (hostNameCharacter(*c)) host += *c;
  }
  return host.empty() ? "localhost" : host;
}

DoorConfig DoorConfig::read(const std::string& path) {
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  struct stat info {};
  if (!file || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode))
    throw DoorRefusal("cannot read the configuration " + path);
  // Only root (or the account itself, when someone runs the door by hand) may
  // have written it, and nobody else may change it.
  if (info.st_uid != 0 && info.st_uid != ::getuid())
    throw DoorRefusal("the configuration " + path + " must belong to root");
  if (info.st_mode & 022) throw DoorRefusal("the configuration " + path + " must not be writable by group or others");
  if (info.st_size > 65536) throw DoorRefusal("the configuration " + path + " is too long");
  std::string text;
  char buffer[4096];
  for (;;) {
    ssize_t got = ::read(file.get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw DoorRefusal("cannot read the configuration " + path);
    if (got == 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
    if (text.size() > 65536) throw DoorRefusal("the configuration " + path + " is too long");
  }
  return parse(path, text);
}

DoorConfig DoorConfig::parse(const std::string& path, std::string_view text) {
  DoorConfig config;
  config.path = path;
  bool hostGiven = false;
  int lineNumber = 0;
  while (!text.empty()) {
    auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    ++lineNumber;
    std::string_view content = trimmed(line);
    if (content.empty() || content.front() == '#') continue;
    std::string at = path + ":" + std::to_string(lineNumber) + ": ";
    auto equals = content.find('=');
    if (equals == std::string_view::npos) throw DoorRefusal(at + "expected 'name = value'");
    std::string name(trimmed(content.substr(0, equals)));
    std::string value(trimmed(content.substr(equals + 1)));
    std::string* pathSetting = name == "issue"          ? &config.issue
                               : name == "spool"        ? &config.spool
                               : name == "applications" ? &config.applications
                               : name == "vorq"         ? &config.vorq
                               : name == "command"      ? &config.command
                                                        : nullptr;
    if (pathSetting) {
      if (value.empty() || value.front() != '/') throw DoorRefusal(at + name + " must be an absolute path");
      *pathSetting = value;
    } else if (name == "lines") {
      config.lines = numberIn(value, 1, 999);
      if (config.lines < 0) throw DoorRefusal(at + "lines must be a number from 1 to 999");
    } else if (name == "lines-per-address") {
      config.linesPerAddress = numberIn(value, 0, 999);
      if (config.linesPerAddress < 0)
        throw DoorRefusal(at + "lines-per-address must be a number from 0 (no limit) to 999");
    } else if (name == "idle") {
      config.idleMinutes = numberIn(value, 0, 1440);
      if (config.idleMinutes < 0) throw DoorRefusal(at + "idle must be a number of minutes from 0 (no limit) to 1440");
    } else if (name == "host") {
      bool plain = !value.empty() && value.size() <= 64;
      for (char c : value) plain = plain && hostNameCharacter(c);
      if (!plain) throw DoorRefusal(at + "host must be 1 to 64 letters, digits, '.' or '-'");
      config.host = value;
      hostGiven = true;
    } else if (name == "web-address") {
      config.webAddress = value;
    } else if (name == "web-port") {
      config.webPort = value;
    } else if (name == "web-origin") {
      config.webOrigin = value;
    } else {
      throw DoorRefusal(at + "unknown setting '" + name + "'");
    }
  }
  const std::pair<const char*, const std::string*> required[] = {{"issue", &config.issue},
                                                                 {"spool", &config.spool},
                                                                 {"applications", &config.applications},
                                                                 {"vorq", &config.vorq},
                                                                 {"command", &config.command}};
  for (auto [name, value] : required)
    if (value->empty()) throw DoorRefusal(path + ": no '" + name + " = ...' line");
  if (!hostGiven) config.host = defaultHostName();
  return config;
}

void DoorConfig::checkFolders() const {
  for (std::string_view name : issueFiles) {
    std::string file = issue + "/" + std::string(name);
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
      throw DoorRefusal("the issue folder " + issue + " lacks " + std::string(name));
    if (::access(file.c_str(), R_OK) != 0) throw DoorRefusal("cannot read " + file);
  }
  if (!isFolderWeCanUse(spool)) throw DoorRefusal("the spool " + spool + " is not a writable folder");
  if (!isFolderWeCanUse(applications))
    throw DoorRefusal("the applications folder " + applications + " is not a writable folder");
  if (!isProgram(vorq)) throw DoorRefusal("vorq = " + vorq + " is not a program");
  if (!isProgram(command)) throw DoorRefusal("command = " + command + " is not a program");
}
