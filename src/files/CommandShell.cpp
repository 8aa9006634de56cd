// Runs a command line through the interpreter that COMSPEC names, typing its
// output onto the screen through the console device as the bytes arrive.
#include "files/CommandShell.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "system/FileDescriptor.h"
#include "system/ServiceError.h"
#include "system/SystemError.h"

namespace {

constexpr std::size_t maxCommandLine = 255;

}  // namespace

std::optional<std::string> findComspec(const std::vector<std::string>& environment) {
  constexpr std::string_view wanted = "COMSPEC";
  for (const std::string& entry : environment) {
    std::string_view text = entry;
    std::size_t nameEnd = text.find_first_of("= ");
    if (text.substr(0, nameEnd) != wanted) continue;
    std::size_t equals = text.find('=');
    std::string_view value = equals == std::string_view::npos ? std::string_view{} : text.substr(equals + 1);
    while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    return std::string(value);
  }
  return std::nullopt;
}

CommandShell::CommandShell(TextScreen& screen, ConsoleDevice& console, std::vector<std::string> environment)
    : screen_(screen), console_(console), environment_(std::move(environment)) {}

void CommandShell::runShell(std::string_view commandLine, std::source_location where) {
  std::optional<std::string> path = findComspec(environment_);
  if (!path) throw ServiceError(5, where);
  std::string command(commandLine.substr(0, maxCommandLine));

  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) throw ServiceError(startErrorNumber(errno, *path), where);
  FileDescriptor output(ends[0]);
  FileDescriptor input(ends[1]);

  // The interpreter gets no keys: its standard input is empty, so keys typed
  // meanwhile stay for the program. Standard output and error share one pipe.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, input.get(), 1);
  posix_spawn_file_actions_adddup2(&actions, input.get(), 2);

  std::string slashC = "/C";
  std::vector<char*> argv{path->data(), slashC.data(), command.data(), nullptr};
  std::vector<char*> envp;
  envp.reserve(environment_.size() + 1);
  for (std::string& entry : environment_) envp.push_back(entry.data());
  envp.push_back(nullptr);

  pid_t child = 0;
  int failure = ::posix_spawn(&child, path->c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (failure != 0) throw ServiceError(startErrorNumber(failure, *path), where);
  input.reset();

  // The output starts at TextScreen's cursor, with the cursor shown there; the
  // screen as it stands shows before the first byte comes.
  Position start = screen_.cursor();
  console_.begin(start);
  screen_.paintAt(start, true);
  char buffer[4096];
  for (;;) {
    ssize_t got = ::read(output.get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    console_.write(std::string_view(buffer, static_cast<std::size_t>(got)));
    screen_.paintAt(console_.cursor(), true);
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {}
  // The interpreter's result is not looked at; TextScreen's own cursor,
  // attribute and hidden cursor were never touched, and its next paint shows them.
}
