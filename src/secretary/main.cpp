// vorq-applications: the club secretary's reader of the applications the
// door collects: lists them, shows one, exports them and marks them handled.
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
  ApplicationsTool::Outcome outcome = ApplicationsTool(std::time(nullptr)).run(command);
  std::fwrite(outcome.out.data(), 1, outcome.out.size(), stdout);
  if (std::fflush(stdout) != 0 && outcome.status == 0) {
    std::fprintf(stderr, "vorq-applications: cannot write the output\n");
    outcome.status = 1;
  }
  std::fwrite(outcome.err.data(), 1, outcome.err.size(), stderr);
  return outcome.status;
}
