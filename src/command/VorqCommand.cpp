// vorq-command: the command interpreter COMSPEC names. It knows one command,
// "Type NAME", which copies a file to the console up to its first byte 26.
//
//   vorq-command /C "Type DATA0"
//
// Messages go to stdout with CR LF, as a DOS interpreter's do, so that they
// land on the screen where the file would have. `--help` and `--version` (`-h`, `-V`) are
// for a person at a shell and end their lines as a shell's programs do.
//
// It is linked statically, so that it starts without the dynamic loader.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

namespace {

constexpr char endOfData = 26;

constexpr std::string_view helpText =
    "Usage: vorq-command /C \"Type NAME\"\n"
    "Copy the file NAME to standard output up to its first byte 26 (Ctrl-Z).\n"
    "This is the command interpreter that VoRQ runs through COMSPEC; the command\n"
    "line after /C is one argument, and Type is its one command, in any case.\n"
    "\n"
    "  -h, --help     display this help and exit\n"
    "  -V, --version  output version information and exit\n"
    "\n"
    "See vorq-command(1) and vorq(1).\n";

constexpr std::string_view versionText = "vorq-command (VoRQ) " VORQ_VERSION "\n";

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

/// What openRegular gives for something that is not a regular file.
constexpr int notRegular = -2;

/// Opens `name` for reading without ever waiting: anything but a regular file
/// (a FIFO blocks the opening, a device like /dev/zero never ends) is refused,
/// looked at before the opening and again after it. The descriptor, -1 with
/// errno set when the opening failed, or notRegular.
int openRegular(const std::string& name) {
  struct stat info {};
  if (::stat(name.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) return notRegular;
  int fd;
  do {
    fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return -1;
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return notRegular;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

/// Copies the file `name` to stdout, a block at a time, up to its first byte 26.
int type(const std::string& name) {
  int fd = openRegular(name);
  if (fd == notRegular) return fail("Not a regular file - " + name, 1);
  if (fd < 0) {
    int error = errno;
    if (error == ENOENT || error == ENOTDIR) return fail("File not found - " + name, 1);
    if (error == EACCES || error == EPERM) return fail("Access denied - " + name, 1);
    return fail("Cannot open " + name + ": " + std::strerror(error), 1);
  }
  char block[4096];
  int result = 0;
  for (;;) {
    ssize_t n = ::read(fd, block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      result = fail("Cannot read " + name + ": " + std::strerror(errno), 1);
      break;
    }
    if (n == 0) break;
    std::string_view bytes(block, static_cast<std::size_t>(n));
    std::size_t end = bytes.find(endOfData);
    if (!writeOut(bytes.substr(0, end))) {
      result = 1;
      break;
    }
    if (end != std::string_view::npos) break;
  }
  ::close(fd);
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view only = argc == 2 ? std::string_view(argv[1]) : std::string_view();
  if (only == "--help" || only == "-h") return writeOut(helpText) ? 0 : 1;
  if (only == "--version" || only == "-V") return writeOut(versionText) ? 0 : 1;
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
