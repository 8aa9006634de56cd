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
#include <variant>
#include <vector>

#include "Services.h"
#include "application/ApplicationForm.h"
#include "console/CallerLeft.h"
#include "console/Charset.h"
#include "console/ConsoleDevice.h"
#include "console/LimitedDelay.h"
#include "console/LineInput.h"
#include "console/SessionLimit.h"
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
#include "vorq/Connection.h"
#include "vorq/VorqOptions.h"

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
    "Usage: vorq [-h | --help | -V | --version]\n"
    "       vorq [--charset cp437|utf-8] [--stdio | --telnet | --door FILE [--plain-socket]]\n"
    "            [--idle-limit MINUTES]\n";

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
    "             BBS terminal), else UTF-8; code page 437 on --stdio and --door\n"
    "  --stdio    the caller is on standard input and output, pipes or a socket\n"
    "             (a BBS door, a web relay): no terminal settings, an 80x25 screen\n"
    "  --telnet   the caller is on a telnet connection on standard input and\n"
    "             output (a socket): VoRQ speaks telnet itself, and the type the\n"
    "             caller's terminal names picks the character set (UTF-8 for an\n"
    "             xterm and the like, else code page 437), its window size is\n"
    "             followed\n"
    "  --door FILE  run as a BBS door from the DOOR32.SYS drop file FILE: comm\n"
    "             type 0 on standard input and output, 2 on the telnet socket the\n"
    "             file names; the caller leaves when the minutes left run out\n"
    "             (exit status 3); code page 437 unless --charset says otherwise\n"
    "  --plain-socket  the drop file's socket carries plain bytes, not telnet\n"
    "             (for BBS software that speaks telnet to the caller itself)\n"
    "  --idle-limit MINUTES  end the session after MINUTES without a key\n"
    "             (exit status 4)\n"
    "  -h, --help     show this help and exit\n"
    "  -V, --version  show the version and exit\n"
    "\n"
    "Keys at the menu: 1, 2 and 3 the newsletters, 4 the application form, 5 the\n"
    "council roster, 6 the menu again, 7 leave; keys above 7 do nothing. In a\n"
    "newsletter any key turns the page. In the form Enter ends an answer,\n"
    "Backspace or Left erases a character and Esc the whole answer; a comma ends\n"
    "the answer kept (type an answer with a comma between double quotes); the\n"
    "age and the yes/no questions take single keys, and only the first four\n"
    "yes/no answers are kept. Ctrl-C is an ordinary key.\n"
    "\n"
    "See vorq(1), vorq-newsletter(5) for the files of an issue, vorq-command(1),\n"
    "vorq-check(1), vorq-applications(1) and vorq-door(8).\n";

/// How the menu loop ended: the exit code and, after an error report, the error.
struct Outcome {
  int exitCode = 0;
  std::optional<ServiceError> error;
};

/// Everything the program runs on, in the order it is built; torn down in
/// reverse, so the terminal is handed back last.
struct Program {
  /// The program on descriptors `inFd` and `outFd`, the session ending after
  /// `timeLeft` in all or `idleLimit` without a key (nothing: never).
  Program(int inFd, int outFd, Terminal::Setup setup, std::optional<std::chrono::minutes> timeLeft,
          std::optional<std::chrono::minutes> idleLimit)
      : limit(SessionLimit::Clock::now(), timeLeft, idleLimit),
        terminal(inFd, outFd, withLimit(setup, limit)),
        tones([this] { terminal.bell(); }),
        screen(terminal, terminal, tones, [this] { return terminal.startCursor(); }),
        console(screen, tones),
        lineInput(screen),
        shell(console, terminal, ownEnvironment()),
        limitedDelay(delay, limit),
        services{screen, lineInput, files, shell, limitedDelay},
        menu(services),
        viewer(services),
        form(services),
        roster(services) {}

  SessionLimit limit;
  Terminal terminal;
  ToneQueue tones;
  TextScreen screen;
  ConsoleDevice console;
  LineInput lineInput;
  FileTable files;
  CommandShell shell;
  SteadyDelay delay;
  LimitedDelay limitedDelay;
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
    } catch (const CallerLeft&) {
      return {};  // at the notice of a small window: nothing more is drawn
    } catch (const SessionOver& over) {
      return leave(over);
    } catch (const ServiceError& error) {
      return reportAndEnd(error);
    }
  }

  /// The session's time is up: the farewell of key 7, the reason below it.
  Outcome leave(const SessionOver& over) {
    try {
      menu.farewell();
      screen.locate(16, 1);
      screen.setColour(7);
      screen.printText(over.notice);
      screen.endLine();
      screen.paint();
      endProgram(files);
      return {over.exitStatus, std::nullopt};
    } catch (const ServiceError& error) {
      return reportAndEnd(error);
    }
  }

  /// The error report, and the end.
  Outcome reportAndEnd(const ServiceError& error) {
    reportError(screen, error);
    screen.paint();
    endProgram(files);
    return {1, error};
  }

  /// `setup` watching `sessionLimit`.
  static Terminal::Setup withLimit(Terminal::Setup setup, SessionLimit& sessionLimit) {
    setup.limit = &sessionLimit;
    return setup;
  }
};

/// Writes a start-up message as it is, without a line end.
void say(std::string_view message) {
  std::fwrite(message.data(), 1, message.size(), stdout);
  std::fflush(stdout);
}

/// --help and --version (-h, -V) as the only argument answer on stdout.
std::optional<int> answerQuestion(std::string_view argument) {
  if (argument == "--help" || argument == "-h") {
    std::fwrite(usage.data(), 1, usage.size(), stdout);
    std::fwrite(help.data(), 1, help.size(), stdout);
    return 0;
  }
  if (argument == "--version" || argument == "-V") {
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

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2)
    if (std::optional<int> answered = answerQuestion(argv[1])) return *answered;
  VorqOptions options;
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
  std::variant<Connection, Refusal> reached = connectionFor(
      options,
      {environmentValue("TERM"), environmentValue("COLORTERM"), Terminal::attached(STDIN_FILENO, STDOUT_FILENO)});
  if (auto* refusal = std::get_if<Refusal>(&reached)) {
    ::operator delete(memory);
    std::fprintf(stderr, "%s\n", refusal->message.c_str());
    return 1;
  }
  const Connection& connection = std::get<Connection>(reached);
  bool onTty = connection.setup.link == Terminal::LinkKind::tty;
  if (onTty && !Terminal::attached(STDIN_FILENO, STDOUT_FILENO)) {
    ::operator delete(memory);
    std::fputs("vorq: needs a terminal on standard input and output\n", stderr);
    return 1;
  }
  // A door's terminal is what its drop file says, whatever TERM the BBS left.
  bool termMatters = onTty && !options.doorFile;
  if (const char* term = std::getenv("TERM"); termMatters && !Terminal::addressable(term ? term : "")) {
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
    std::optional<std::chrono::minutes> idle;
    if (options.idleMinutes) idle = std::chrono::minutes(*options.idleMinutes);
    built = new (memory) Program(connection.inFd, connection.outFd, connection.setup, connection.timeLeft, idle);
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
