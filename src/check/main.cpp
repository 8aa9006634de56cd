// vorq-check: finds what will go wrong with a newsletter, converts one to what
// the program reads, and previews pages and the menu as text and pictures,
// all with the program's own readers, page viewer and screen.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "check/CheckError.h"
#include "check/CommandLine.h"
#include "check/VorqCheck.h"

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  CommandLine line;
  try {
    line = CommandLine::parse(arguments);
  } catch (const CheckError& error) {
    std::fprintf(stderr, "vorq-check: %s\n%s", error.what(), usageText);
    return 2;
  }
  const char* term = std::getenv("TERM");
  const char* colorTerm = std::getenv("COLORTERM");
  try {
    VorqCheck::Outcome outcome = VorqCheck(term ? term : "", colorTerm ? colorTerm : "").run(line);
    std::fwrite(outcome.out.data(), 1, outcome.out.size(), stdout);
    std::fflush(stdout);
    std::fwrite(outcome.err.data(), 1, outcome.err.size(), stderr);
    return outcome.status;
  } catch (const CheckError& error) {
    std::fprintf(stderr, "vorq-check: %s\n", error.what());
    return 2;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "vorq-check: %s\n", error.what());
    return 2;
  }
}
