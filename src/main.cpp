// Builds the services, runs the menu and its features, reports errors and ends.
#include <sys/utsname.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "Services.h"
#include "application/ApplicationForm.h"
#include "console/ConsoleDevice.h"
#include "console/LineInput.h"
#include "console/SteadyDelay.h"
#include "console/Terminal.h"
#include "console/TextScreen.h"
#include "console/ToneQueue.h"
#include "files/CommandShell.h"
#include "files/ErrorMessage.h"
#include "files/ErrorReport.h"
#include "files/FileTable.h"
#include "files/StartupCheck.h"
#include "menu/MainMenu.h"
#include "news/PageViewer.h"
#include "roster/RosterShow.h"
#include "system/ServiceError.h"

extern char** environ;

namespace {

std::vector<std::string> ownEnvironment() {
  std::vector<std::string> entries;
  for (char** entry = environ; entry && *entry; ++entry) entries.emplace_back(*entry);
  return entries;
}

std::string environmentValue(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

constexpr std::string_view usage = "Usage: vorq [--help | --version]\n";

constexpr std::string_view help =
    "The VoRQ newsletter reader: the club's newsletters page by page, the\n"
    "application form and the council roster, on an 80x25 text screen.\n"
    "\n"
    "Run it in the folder that holds its files (DATA0, DATA3, DATA5 to DATA7),\n"
    "with COMSPEC naming the vorq-command interpreter, in a UTF-8 terminal of\n"
    "at least 80 columns and 25 rows that TERM names. It takes no arguments.\n"
    "\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n";

/// How the menu loop ended: the exit code and, after an error report, the error.
struct Outcome {
  int exitCode = 0;
  std::optional<ServiceError> error;
};

/// Everything the program runs on, in the order it is built; torn down in
/// reverse, so the terminal is handed back last.
struct Program {
  Program()
      : terminal(STDIN_FILENO, STDOUT_FILENO, environmentValue("TERM"), environmentValue("COLORTERM")),
        tones([this] { terminal.bell(); }),
        screen(terminal, terminal, tones, terminal.startCursor()),
        console(screen, tones),
        lineInput(screen),
        shell(screen, console, terminal, ownEnvironment()),
        services{screen, lineInput, files, shell, delay},
        menu(services),
        viewer(services),
        form(services),
        roster(services) {}

  Terminal terminal;
  ToneQueue tones;
  TextScreen screen;
  ConsoleDevice console;
  LineInput lineInput;
  FileTable files;
  CommandShell shell;
  SteadyDelay delay;
  Services services;
  MainMenu menu;
  PageViewer viewer;
  ApplicationForm form;
  RosterShow roster;

  /// The menu loop; each way out leaves its last screen painted.
  Outcome run() {
    try {
      for (;;) {
        unsigned char key = menu.enter();
        switch (key) {
          case '1':
          case '2':
          case '3': viewer.show(key); break;
          case '4': form.run(); break;
          case '5': roster.run(); break;
          case '7':
            menu.farewell();
            screen.paint();
            endProgram(files);
            return {};
          default: break;  // every other accepted key draws the menu again
        }
      }
    } catch (const ServiceError& error) {
      reportError(screen, error);
      screen.paint();
      endProgram(files);
      return {1, error};
    }
  }
};

/// Writes a start-up message as it is, without a line end.
void say(std::string_view message) {
  std::fwrite(message.data(), 1, message.size(), stdout);
  std::fflush(stdout);
}

/// The command line of a program that takes no arguments: --help and
/// --version answer on stdout; anything else is a usage error.
int commandLine(std::string_view argument, int count) {
  if (count == 1 && argument == "--help") {
    std::fwrite(usage.data(), 1, usage.size(), stdout);
    std::fwrite(help.data(), 1, help.size(), stdout);
    return 0;
  }
  if (count == 1 && argument == "--version") {
    std::fputs("vorq " VORQ_VERSION "\n", stdout);
    return 0;
  }
  std::fprintf(stderr, "vorq: unexpected argument '%.*s'\n", static_cast<int>(argument.size()), argument.data());
  std::fwrite(usage.data(), 1, usage.size(), stderr);
  std::fputs("Try 'vorq --help' for more information.\n", stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) return commandLine(argv[1], argc - 1);
  utsname system{};
  if (::uname(&system) != 0) system.release[0] = '\0';
  if (auto failure = versionFailure(system.release)) {
    say(*failure);
    return 1;
  }
  // The memory is taken before the terminal is touched, so that a shortage
  // is reported on a screen left as it was.
  void* memory = ::operator new(sizeof(Program), std::nothrow);
  if (!memory) {
    say(memoryFailureMessage);
    return 1;
  }
  if (!Terminal::attached(STDIN_FILENO, STDOUT_FILENO)) {
    ::operator delete(memory);
    std::fputs("vorq: needs a terminal on standard input and output\n", stderr);
    return 1;
  }
  if (const char* term = std::getenv("TERM"); !Terminal::addressable(term ? term : "")) {
    ::operator delete(memory);
    const char* found = !term ? "not set" : *term == '\0' ? "empty" : "\"dumb\"";
    std::fprintf(stderr,
                 "vorq: needs a terminal that can move its cursor and show colours, but TERM is %s; "
                 "set TERM to the terminal's type (for example TERM=xterm-256color)\n",
                 found);
    return 1;
  }
  // A write beyond the file-size limit fails with EFBIG, which the error
  // report shows as error 61, instead of ending the program unreported.
  std::signal(SIGXFSZ, SIG_IGN);
  auto release = [](Program* p) {
    p->~Program();
    ::operator delete(p);
  };
  Program* built = nullptr;
  try {
    built = new (memory) Program();
  } catch (const std::system_error& failure) {
    ::operator delete(memory);
    std::fprintf(stderr, "vorq: cannot take over the terminal: %s\n", failure.what());
    return 1;
  }
  std::unique_ptr<Program, decltype(release)> program(built, release);
  Outcome outcome = program->run();
  // The terminal is handed back first: the words follow the screen as it was left.
  program.reset();
  if (outcome.error) std::fprintf(stderr, "%s\n", describeError(*outcome.error).c_str());
  return outcome.exitCode;
}
