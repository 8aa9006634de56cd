// The DOOR32.SYS reader: the text checked line by line, and the file read
// without ever waiting on it.
#include "link/DropFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <vector>

#include "system/FileDescriptor.h"

namespace {

constexpr int lineCount = 11;
constexpr const char* lineNames[lineCount] = {
    "comm type", "comm handle",    "baud rate",    "BBS name",  "user record", "real name",
    "handle",    "security level", "minutes left", "emulation", "node number",
};

/// Blanks around a value; a stray CR too (a line that ended CR CR LF).
bool blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

/// The text between blanks at either end.
std::string_view trimmed(std::string_view text) {
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

/// A printable quote of a line for a message: control bytes as '?', at most 20 bytes.
std::string quoted(std::string_view text) {
  std::string out = "'";
  for (char c : text.substr(0, 20)) out += static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? '?' : c;
  if (text.size() > 20) out += "...";
  return out + "'";
}

/// What reading a number gives: its value, or that it is too large or no number.
struct Number {
  enum Kind { value, tooLarge, notANumber } kind;
  long number = 0;
};

Number numberIn(std::string_view text, bool signedAllowed) {
  text = trimmed(text);
  bool negative = false;
  if (signedAllowed && !text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return {Number::notANumber};
  long value = 0;
  bool large = false;
  for (char c : text) {
    if (c < '0' || c > '9') return {Number::notANumber};
    if (value > (2147483647L - (c - '0')) / 10) large = true;
    if (!large) value = value * 10 + (c - '0');
  }
  if (large) return {Number::tooLarge};
  return {Number::value, negative ? -value : value};
}

DropFileError errorAt(int line, std::string message) {
  return {line, std::string(lineNames[line - 1]) + " " + std::move(message)};
}

}  // namespace

std::variant<DropFile, DropFileError> parseDropFile(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty() && lines.size() < lineCount) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
  if (lines.empty()) return DropFileError{1, "the file is empty: a drop file has 11 lines"};
  if (lines.size() < lineCount) {
    int missing = static_cast<int>(lines.size()) + 1;
    return DropFileError{missing, std::string(lineNames[missing - 1]) + " is missing: the file ends after line " +
                                      std::to_string(lines.size()) + " of 11"};
  }

  // A number of line `n` within [low, high]; the error when it is not.
  std::optional<DropFileError> failure;
  auto number = [&](int n, long low, long high, bool signedAllowed = false) -> long {
    if (failure) return 0;
    Number read = numberIn(lines[n - 1], signedAllowed);
    if (read.kind == Number::notANumber) {
      failure = errorAt(n, quoted(lines[n - 1]) + " is not a number");
    } else if (read.kind == Number::tooLarge || read.number < low || read.number > high) {
      failure = errorAt(n, quoted(trimmed(lines[n - 1])) + " is out of range (" + std::to_string(low) + " to " +
                               std::to_string(high) + ")");
    }
    return read.number;
  };

  DropFile file;
  long comm = number(1, 0, 9);
  if (!failure && comm > 2)
    failure = errorAt(1, quoted(trimmed(lines[0])) + " is unknown (0 local, 1 serial, 2 telnet)");
  file.comm = static_cast<DropFile::Comm>(comm);
  file.handle = number(2, -2147483647L, 2147483647L, true);
  file.baud = number(3, 0, 2147483647L);
  file.bbsName = std::string(trimmed(lines[3]));
  file.userRecord = number(5, 0, 2147483647L);
  file.realName = std::string(trimmed(lines[5]));
  file.alias = std::string(trimmed(lines[6]));
  file.securityLevel = number(8, 0, 65535);
  // Minutes left: placeholders of every size stand for unlimited time, and a
  // BBS that writes 0 or less has not counted; neither is an error.
  if (!failure) {
    Number minutes = numberIn(lines[8], true);
    if (minutes.kind == Number::notANumber) failure = errorAt(9, quoted(lines[8]) + " is not a number");
    if (minutes.kind == Number::value && minutes.number <= DropFile::maxMinutes)
      file.minutesLeft = minutes.number < 1 ? 1 : minutes.number;
  }
  long emulation = number(10, 0, 9);
  if (!failure && emulation > 4)
    failure = errorAt(10, quoted(trimmed(lines[9])) + " is unknown (0 ASCII, 1 ANSI, 2 Avatar, 3 RIP, 4 MaxGfx)");
  file.emulation = static_cast<DropFile::Emulation>(emulation);
  file.node = number(11, 0, 65535);
  if (failure) return *failure;
  return file;
}

namespace {

/// The same folder's DOOR32.SYS in the other case, when `path` names one.
std::optional<std::string> otherSpelling(const std::string& path) {
  std::size_t slash = path.rfind('/');
  std::size_t start = slash == std::string::npos ? 0 : slash + 1;
  std::string_view name = std::string_view(path).substr(start);
  if (name == "DOOR32.SYS") return path.substr(0, start) + "door32.sys";
  if (name == "door32.sys") return path.substr(0, start) + "DOOR32.SYS";
  return std::nullopt;
}

DropFileError fileError(std::string message) { return {0, std::move(message)}; }

}  // namespace

std::variant<DropFile, DropFileError> loadDropFile(const std::string& path) {
  // O_NONBLOCK: a FIFO opens at once instead of waiting for a writer, and is refused below.
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd && errno == ENOENT)
    if (std::optional<std::string> other = otherSpelling(path))
      fd.reset(::open(other->c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd) {
    if (errno == ENOENT) return fileError("there is no such file");
    if (errno == EISDIR) return fileError("is a folder, not a drop file");
    return fileError(std::string("cannot be opened: ") + std::strerror(errno));
  }
  struct stat status {};
  if (::fstat(fd.get(), &status) != 0) return fileError(std::string("cannot be read: ") + std::strerror(errno));
  if (S_ISDIR(status.st_mode)) return fileError("is a folder, not a drop file");
  if (!S_ISREG(status.st_mode)) return fileError("is not a regular file (a FIFO or a device?)");
  if (status.st_size > DropFile::maxBytes)
    return fileError("is " + std::to_string(status.st_size) + " bytes long, more than a drop file's " +
                     std::to_string(DropFile::maxBytes));
  std::string text(static_cast<std::size_t>(DropFile::maxBytes) + 1, '\0');
  std::size_t got = 0;
  while (got < text.size()) {
    ssize_t n = ::read(fd.get(), text.data() + got, text.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fileError(std::string("cannot be read: ") + std::strerror(errno));
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (got > static_cast<std::size_t>(DropFile::maxBytes))
    return fileError("is longer than a drop file's " + std::to_string(DropFile::maxBytes) + " bytes");
  text.resize(got);
  return parseDropFile(text);
}
