// vorq-applications: the club secretary's reader of the applications the
// door collects: lists them, shows one, exports them and marks them handled.
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "secretary/ApplicationsCommand.h"
#include "secretary/ApplicationsTool.h"
#include "secretary/ToolError.h"

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  ApplicationsCommand command;
  try {
    command = ApplicationsCommand::parse(arguments);
  } catch (const ToolError& error) {
    std::string line = failureLine(error);
    std::fprintf(stderr, "%s%s", line.c_str(), applicationsUsage);
    return 2;
  }
  // A list on a terminal is cut to its width; written to a file or a pipe it stays whole.
  std::size_t width = 0;
  winsize size{};
  if (::isatty(STDOUT_FILENO) && ::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0) width = size.ws_col;
  ApplicationsTool::Outcome outcome = ApplicationsTool(std::time(nullptr), width).run(command);
  std::fwrite(outcome.out.data(), 1, outcome.out.size(), stdout);
  if (std::fflush(stdout) != 0 && outcome.status == 0) {
    std::fprintf(stderr, "vorq-applications: cannot write the output\n");
    outcome.status = 1;
  }
  std::fwrite(outcome.err.data(), 1, outcome.err.size(), stderr);
  return outcome.status;
}
