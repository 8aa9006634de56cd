// Reading and checking door.conf, with the messages the sysop sees.
#include "door/DoorConfig.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <string>

#include "door/DoorRefusal.h"
#include "door/PathAccess.h"
#include "door/SettingText.h"
#include "door/SmallFiles.h"
#include "door/WebSettings.h"
#include "system/FileDescriptor.h"

namespace {

// ASCII ranges are spelled out, so the result does not depend on the locale. defaultHostName drops
// whatever fails this test, while takeHost refuses the whole value.
bool hostNameCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
}

/// A whole number from `low` to `high`, or -1.
int numberIn(std::string_view text, int low, int high) {
  // Six digits at most keep value at 999999 or below, so the int cannot overflow. Leading zeros
  // count: "000050" gives 50, but "0000050" is refused.
  if (text.empty() || text.size() > 6) return -1;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
  }
  // -1 can mean failure only while low is not negative; the table's ranges start at 0 or 1.
  return value >= low && value <= high ? value : -1;
}

bool isFolderWeCanUse(const std::string& path) {
  struct stat info {};
  // Creating or removing a file in a folder takes both write and search permission on it. stat
  // follows links, so a link to a folder passes.
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && ::access(path.c_str(), W_OK | X_OK) == 0;
}

bool isProgram(const std::string& path) {
  struct stat info {};
  // The regular-file test is needed because a folder usually has execute bits too and would pass
  // access alone.
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::string defaultHostName() {
  // The array starts zeroed and gethostname is given one byte less, so the name ends in a zero
  // even when it was cut.
  char name[HOST_NAME_MAX + 1] = {};
  std::string host;
  if (::gethostname(name, sizeof name - 1) == 0) {
    // Characters that a host may not hold are left out rather than refused: "my_host" becomes
    // "myhost". The limit of 64 matches takeHost's.
    for (const char* c = name; *c && host.size() < 64; ++c)
      if (hostNameCharacter(*c)) host += *c;
  }
  return host.empty() ? "localhost" : host;
}

DoorConfig DoorConfig::read(const std::string& path) {
  // With O_NONBLOCK, opening a FIFO returns at once instead of waiting for a writer; the S_ISREG
  // test then refuses it.
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  struct stat info {};
  // fstat asks about the open descriptor, so owner, mode and size are those of the very file read
  // below, even if the path is renamed meanwhile.
  if (!file || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode))
    throw DoorRefusal("cannot read the configuration " + path);
  // Only root (or the account itself, when someone runs the door by hand) may
  // have written it, and nobody else may change it.
  if (info.st_uid != 0 && info.st_uid != ::getuid())
    throw DoorRefusal("the configuration " + path + " must belong to root");
  // Octal 022 is the write bits of group and others: mode 0644 passes, 0664 leaves 020 and is
  // refused.
  if (info.st_mode & 022) throw DoorRefusal("the configuration " + path + " must not be writable by group or others");
  constexpr std::size_t longest = 65536;
  const std::string tooLong = "the configuration " + path + " is too long";
  if (static_cast<std::size_t>(info.st_size) > longest) throw DoorRefusal(tooLong);
  std::string text;
  // The size was tested before reading, but the file may have grown since; the length of text
  // tells that case from a failed read.
  if (!readAll(file.get(), text, longest))
    throw DoorRefusal(text.size() > longest ? tooLong : "cannot read the configuration " + path);
  return parse(path, text);
}

namespace {

/// A path setting: absolute, kept as written.
template <std::string DoorConfig::*field>
void takePath(DoorConfig& config, std::string_view name, const std::string& value, const std::string& at) {
  // The empty test must come first, as front() needs at least one character.
  if (value.empty() || value.front() != '/') throw DoorRefusal(at + std::string(name) + " must be an absolute path");
  config.*field = value;
}

/// A whole number from `low` to `high` (0 meaning no limit), of `unit`.
template <int DoorConfig::*field, int low, int high, const char* unit>
void takeNumber(DoorConfig& config, std::string_view name, const std::string& value, const std::string& at) {
  int number = numberIn(value, low, high);
  // Zero is a valid result where low is 0, so only a negative number is refused: "0" passes for
  // lines-per-address but not for lines, whose range starts at 1.
  if (number < 0)
    throw DoorRefusal(at + std::string(name) + " must be a number " + unit + "from " + std::to_string(low) +
                      (low == 0 ? " (no limit)" : "") + " to " + std::to_string(high));
  config.*field = number;
}

/// A setting of vorq-web's, checked here and kept as `check` gives it.
template <std::string DoorConfig::*field, std::string (*check)(const std::string&, const std::string&)>
void takeWeb(DoorConfig& config, std::string_view, const std::string& value, const std::string& at) {
  config.*field = check(value, at);
}

// The field is a template argument, so each use in the table is a plain function with the same
// signature and needs no captured state.
template <std::string DoorConfig::*field>
std::string showText(const DoorConfig& config) {
  return config.*field;
}

template <int DoorConfig::*field>
std::string showNumber(const DoorConfig& config) {
  return std::to_string(config.*field);
}

void takeHost(DoorConfig& config, std::string_view, const std::string& value, const std::string& at) {
  // An empty value is refused, so "host =" does not ask for the default name; leaving the line out
  // does.
  bool plain = !value.empty() && value.size() <= 64;
  for (char c : value) plain = plain && hostNameCharacter(c);
  if (!plain) throw DoorRefusal(at + "host must be 1 to 64 letters, digits, '.' or '-'");
  config.host = value;
}

void takeTrustedProxies(DoorConfig& config, std::string_view, const std::string& value, const std::string& at) {
  // Parsing comes first, so if it throws neither field has changed. The text is kept beside the
  // parsed form for showText to list.
  config.webTrustedProxies = TrustedProxies::parse(value, at);
  config.webTrustedProxyList = value;
}

// These are named arrays because a string literal cannot be a template argument. The trailing
// space in minutes separates it from the "from" that follows in the message.
constexpr char noUnit[] = "";
constexpr char minutes[] = "of minutes ";

// The table: each setting's name, default, whether it must be given, its
// check and its value as --config lists it.
const DoorSetting settings[] = {
    {"issue", "", true, takePath<&DoorConfig::issue>, showText<&DoorConfig::issue>},
    {"spool", "", true, takePath<&DoorConfig::spool>, showText<&DoorConfig::spool>},
    {"applications", "", true, takePath<&DoorConfig::applications>, showText<&DoorConfig::applications>},
    {"vorq", "", true, takePath<&DoorConfig::vorq>, showText<&DoorConfig::vorq>},
    {"command", "", true, takePath<&DoorConfig::command>, showText<&DoorConfig::command>},
    {"lines", "50", false, takeNumber<&DoorConfig::lines, 1, 999, noUnit>, showNumber<&DoorConfig::lines>, true},
    {"lines-per-address", "4", false, takeNumber<&DoorConfig::linesPerAddress, 0, 999, noUnit>,
     showNumber<&DoorConfig::linesPerAddress>},
    {"idle", "15", false, takeNumber<&DoorConfig::idleMinutes, 0, 1440, minutes>, showNumber<&DoorConfig::idleMinutes>},
    {"host", "", false, takeHost, showText<&DoorConfig::host>},
    {"web-address", "127.0.0.1", false, takeWeb<&DoorConfig::webAddress, WebSettings::address>,
     showText<&DoorConfig::webAddress>, true},
    {"web-port", "8025", false, takeWeb<&DoorConfig::webPort, WebSettings::port>, showText<&DoorConfig::webPort>, true},
    {"web-origin", "", false, takeWeb<&DoorConfig::webOrigin, WebSettings::origins>, showText<&DoorConfig::webOrigin>,
     true},
    {"web-trusted-proxy", "", false, takeTrustedProxies, showText<&DoorConfig::webTrustedProxyList>},
};

}  // namespace

std::span<const DoorSetting> doorSettings() { return settings; }

DoorConfig DoorConfig::parseGiven(const std::string& path, std::string_view text) {
  DoorConfig config;
  config.path = path;
  // Defaults go in before the file's lines, through the same checks, so a line simply overwrites
  // them. Empty fallbacks are skipped because takePath and takeHost would refuse them.
  for (const DoorSetting& setting : settings)
    if (!setting.fallback.empty()) setting.take(config, setting.name, std::string(setting.fallback), path + ": ");
  bool hostGiven = false;
  int lineNumber = 0;
  while (!text.empty()) {
    auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // A last line without a line end is taken whole, and text then becomes empty, which ends the
    // loop.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    ++lineNumber;
    std::string_view content = trimmedSetting(line);
    // '#' starts a comment only at the beginning of a line: in "idle = 15 # x" the value is "15 #
    // x", which numberIn refuses.
    if (content.empty() || content.front() == '#') continue;
    std::string at = path + ":" + std::to_string(lineNumber) + ": ";
    // Only the first '=' divides the line, so a value may hold more of them.
    auto equals = content.find('=');
    if (equals == std::string_view::npos) throw DoorRefusal(at + "expected 'name = value'");
    std::string name(trimmedSetting(content.substr(0, equals)));
    std::string value(trimmedSetting(content.substr(equals + 1)));
    // A setting given twice keeps its last value, but each line must pass its check.
    config.take(name, value, at);
    hostGiven = hostGiven || name == "host";
  }
  if (!hostGiven) config.host = defaultHostName();
  return config;
}

DoorConfig DoorConfig::parse(const std::string& path, std::string_view text) {
  DoorConfig config = parseGiven(path, text);
  // takePath never stores an empty path, so an empty value here means that no line gave the
  // setting.
  for (const DoorSetting& setting : settings)
    if (setting.required && setting.shown(config).empty())
      throw DoorRefusal(path + ": no '" + std::string(setting.name) + " = ...' line");
  return config;
}

void DoorConfig::take(std::string_view name, const std::string& value, const std::string& at) {
  // The return leaves at the first match, so the throw below is reached only for a name not in the
  // table.
  for (const DoorSetting& setting : settings)
    if (setting.name == name) return setting.take(*this, setting.name, value, at);
  throw DoorRefusal(at + "unknown setting '" + std::string(name) + "'");
}

std::string DoorConfig::listed() const {
  std::string text;
  // Settings are listed in table order, defaults and a derived host name included.
  for (const DoorSetting& setting : settings) text += std::string(setting.name) + "=" + setting.shown(*this) + "\n";
  return text;
}

void DoorConfig::checkFolders() const {
  // A path the account may not reach is said to be that, not to be missing:
  // the fix is a permission, not a file.
  for (std::string_view name : issueFiles) {
    std::string file = issue + "/" + std::string(name);
    std::string problem = PathAccess::problem(file, PathUse::readFile);
    // This relies on the opening words of PathAccess's message, so the two must change together.
    // "Lacks" is said only when the issue folder itself can be read; otherwise the file's own
    // problem is reported.
    if (problem.starts_with("there is no ") && PathAccess::problem(issue, PathUse::readFolder).empty())
      throw DoorRefusal("the issue folder " + issue + " lacks " + std::string(name));
    if (!problem.empty()) throw DoorRefusal(problem);
  }
  // isFolderWeCanUse alone decides; PathAccess only supplies the reason, and the refusal stands
  // even if that text is empty.
  if (!isFolderWeCanUse(spool))
    throw DoorRefusal("the spool " + spool +
                      " is not a writable folder: " + PathAccess::problem(spool, PathUse::writeFolder));
  if (!isFolderWeCanUse(applications))
    throw DoorRefusal("the applications folder " + applications +
                      " is not a writable folder: " + PathAccess::problem(applications, PathUse::writeFolder));
  if (!isProgram(vorq))
    throw DoorRefusal("vorq = " + vorq + " is not a program: " + PathAccess::problem(vorq, PathUse::runProgram));
  if (!isProgram(command))
    throw DoorRefusal("command = " + command +
                      " is not a program: " + PathAccess::problem(command, PathUse::runProgram));
}
