// Builds the services, runs the menu and its features, reports errors and ends.
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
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

/// Everything the program runs on, in the order it is built; torn down in
/// reverse, so the terminal is handed back last.
struct Program {
  Program()
      : terminal(STDIN_FILENO, STDOUT_FILENO, environmentValue("TERM"), environmentValue("COLORTERM")),
        tones([this] { terminal.bell(); }),
        screen(terminal, terminal, tones, terminal.startCursor()),
        console(screen, tones),
        lineInput(screen),
        shell(screen, console, ownEnvironment()),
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

  /// The menu loop; returns the exit code.
  int run() {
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
            endProgram(files);
            return 0;
          default: break;  // every other accepted key draws the menu again
        }
      }
    } catch (const ServiceError& error) {
      reportError(screen, error);
      endProgram(files);
      return 1;
    }
  }
};

/// Writes a start-up message as it is, without a line end.
void say(std::string_view message) {
  std::fwrite(message.data(), 1, message.size(), stdout);
  std::fflush(stdout);
}

}  // namespace

int main() {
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
  return program->run();
}
