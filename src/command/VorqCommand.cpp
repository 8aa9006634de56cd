// vorq-command: the command interpreter COMSPEC names. It knows one command,
// "Type NAME", which copies a file to the console up to its first byte 26.
//
//   vorq-command /C "Type DATA0"
//
// Messages go to stdout with CR LF, as a DOS interpreter's do, so that they
// land on the screen where the file would have.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace {

constexpr char endOfData = 26;

/// Writes all of `bytes` to stdout; false once stdout is gone.
bool writeOut(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

/// One message line on the console; the result is the exit code to end with.
int fail(std::string_view message, int exitCode) {
  writeOut(std::string(message) + "\r\n");
  return exitCode;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

/// The next blank-separated word of `line`, taken off its front.
std::string_view nextWord(std::string_view& line) {
  std::size_t start = 0;
  while (start < line.size() && isBlank(line[start])) ++start;
  std::size_t end = start;
  while (end < line.size() && !isBlank(line[end])) ++end;
  std::string_view word = line.substr(start, end - start);
  line.remove_prefix(end);
  return word;
}

/// Copies the file `name` to stdout, a block at a time, up to its first byte 26.
int type(const std::string& name) {
  std::FILE* file = std::fopen(name.c_str(), "rb");
  if (file == nullptr) {
    int error = errno;
    if (error == ENOENT || error == ENOTDIR) return fail("File not found - " + name, 1);
    if (error == EACCES || error == EPERM) return fail("Access denied - " + name, 1);
    return fail("Cannot open " + name + ": " + std::strerror(error), 1);
  }
  char block[4096];
  int result = 0;
  for (;;) {
    std::size_t n = std::fread(block, 1, sizeof block, file);
    std::string_view bytes(block, n);
    std::size_t end = bytes.find(endOfData);
    if (!writeOut(bytes.substr(0, end))) {
      result = 1;
      break;
    }
    if (end != std::string_view::npos) break;
    if (n < sizeof block) {
      // A directory opens but does not read: say so instead of typing nothing.
      if (std::ferror(file)) result = fail("Cannot read " + name + ": " + std::strerror(errno), 1);
      break;
    }
  }
  std::fclose(file);
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || !equalsIgnoringCase(argv[1], "/C"))
    return fail("vorq-command: usage: vorq-command /C \"Type NAME\"", 2);
  std::string_view line = argv[2];
  std::string_view command = nextWord(line);
  if (command.empty()) return 0;  // an empty command line does nothing, as at a prompt
  if (!equalsIgnoringCase(command, "type")) return fail("Bad command or file name - " + std::string(command), 2);
  std::string_view name = nextWord(line);
  if (name.empty()) return fail("Required parameter missing", 2);
  if (std::string_view extra = nextWord(line); !extra.empty())
    return fail("Too many parameters - " + std::string(extra), 2);
  return type(std::string(name));
}
