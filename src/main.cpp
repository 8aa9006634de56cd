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
#include "console/Charset.h"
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

constexpr std::string_view usage =
    "Usage: vorq [--help | --version]\n"
    "       vorq [--charset cp437|utf-8] [--stdio]\n";

constexpr std::string_view help =
    "The VoRQ newsletter reader: the club's newsletters page by page, the\n"
    "application form and the council roster, on an 80x25 text screen.\n"
    "\n"
    "Run it in the folder that holds its files (DATA0, DATA3, DATA5 to DATA7),\n"
    "with COMSPEC naming the vorq-command interpreter. Without options it runs\n"
    "in the terminal on standard input and output, of at least 80 columns and\n"
    "25 rows, that TERM names.\n"
    "\n"
    "  --charset cp437|utf-8  the far end's character set. Without it, code page\n"
    "             437 when TERM is ansi, pcansi, pcansi-25, ansi.sys, scoansi,\n"
    "             cons25, pc3, ansi-bbs, syncterm, qansi or pc-ansi (a PC ANSI or\n"
    "             BBS terminal), else UTF-8; on the stdio link code page 437\n"
    "  --stdio    the caller is on standard input and output, pipes or a socket\n"
    "             (a BBS door, a web relay): no terminal settings, an 80x25 screen\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n";

/// What the command line asks for.
struct Options {
  std::optional<Charset> charset;  ///< --charset
  bool stdio = false;              ///< --stdio
};

/// A command line that cannot be run: the message says why.
struct UsageError {
  std::string message;
};

/// The options of `arguments` (the program's name left out); throws UsageError.
Options parseOptions(const std::vector<std::string_view>& arguments) {
  Options options;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    std::string_view argument = arguments[i];
    std::string_view name = argument.substr(0, argument.find('='));
    std::optional<std::string_view> inlineValue;
    if (name.size() < argument.size()) inlineValue = argument.substr(name.size() + 1);
    // The value of an option that takes one: after '=' or the next argument.
    auto value = [&]() -> std::string_view {
      if (inlineValue) return *inlineValue;
      if (i + 1 >= arguments.size()) throw UsageError{"option '" + std::string(name) + "' needs a value"};
      return arguments[++i];
    };
    if (name == "--charset") {
      std::string_view text = value();
      options.charset = charsetNamed(text);
      if (!options.charset) throw UsageError{"unknown charset '" + std::string(text) + "' (cp437 or utf-8)"};
    } else if (argument == "--stdio") {
      options.stdio = true;
    } else {
      throw UsageError{"unexpected argument '" + std::string(argument) + "'"};
    }
  }
  return options;
}

/// How the menu loop ended: the exit code and, after an error report, the error.
struct Outcome {
  int exitCode = 0;
  std::optional<ServiceError> error;
};

/// Everything the program runs on, in the order it is built; torn down in
/// reverse, so the terminal is handed back last.
struct Program {
  explicit Program(const Terminal::Setup& setup)
      : terminal(STDIN_FILENO, STDOUT_FILENO, setup),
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

/// --help and --version as the only argument answer on stdout.
std::optional<int> answerQuestion(std::string_view argument) {
  if (argument == "--help") {
    std::fwrite(usage.data(), 1, usage.size(), stdout);
    std::fwrite(help.data(), 1, help.size(), stdout);
    return 0;
  }
  if (argument == "--version") {
    std::fputs("vorq " VORQ_VERSION "\n", stdout);
    return 0;
  }
  return std::nullopt;
}

/// Reports a usage error; the exit status of one.
int usageError(const UsageError& error) {
  std::fprintf(stderr, "vorq: %s\n", error.message.c_str());
  std::fwrite(usage.data(), 1, usage.size(), stderr);
  std::fputs("Try 'vorq --help' for more information.\n", stderr);
  return 2;
}

/// How the far end is reached and what it takes, from the options and the environment.
Terminal::Setup setupFor(const Options& options) {
  std::string term = environmentValue("TERM");
  Terminal::Setup setup;
  setup.link = options.stdio ? Terminal::LinkKind::stdio : Terminal::LinkKind::tty;
  Charset charset = options.charset.value_or(options.stdio ? Charset::cp437 : charsetFor(term));
  setup.colours =
      charset == Charset::cp437 ? ColourMode::sgr16 : TerminalRenderer::modeFor(term, environmentValue("COLORTERM"));
  return setup;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2)
    if (std::optional<int> answered = answerQuestion(argv[1])) return *answered;
  Options options;
  try {
    options = parseOptions(std::vector<std::string_view>(argv + 1, argv + argc));
  } catch (const UsageError& error) {
    return usageError(error);
  }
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
  Terminal::Setup setup = setupFor(options);
  bool onTty = setup.link == Terminal::LinkKind::tty;
  if (onTty && !Terminal::attached(STDIN_FILENO, STDOUT_FILENO)) {
    ::operator delete(memory);
    std::fputs("vorq: needs a terminal on standard input and output\n", stderr);
    return 1;
  }
  if (const char* term = std::getenv("TERM"); onTty && !Terminal::addressable(term ? term : "")) {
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
    built = new (memory) Program(setup);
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
