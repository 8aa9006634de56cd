// vorq-door: the launcher for every way a caller comes to VoRQ (OpenSSH's
// ForceCommand, websocketd, a BBS's door), its configuration check and the
// spool's sweep. Nothing the caller sends is used but the terminal's type, and
// that only after checking it: the command the caller asked for, any other
// environment entry and any path come from root's configuration.
#include <fcntl.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "door/CallerOrigin.h"
#include "door/DoorConfig.h"
#include "door/DoorRefusal.h"
#include "door/DoorSession.h"
#include "door/IssueCheck.h"
#include "door/IssuePublisher.h"
#include "door/LineUse.h"
#include "door/SpoolSweep.h"
#include "door/TelnetWay.h"

namespace {

// Used unless -f names another path.
constexpr const char* defaultConfig = "/etc/vorq/door.conf";

constexpr std::string_view usage =
    "usage: vorq-door [-f CONFIG]\n"
    "                 [--check | --config [NAME=VALUE]... | --sweep | --who | --web | --telnet | --stdio |\n"
    "                  --bbs FILE [--plain-socket]]\n"
    "       vorq-door [-f CONFIG] --publish DIR | --publish --back\n"
    "\n"
    "Runs vorq for one caller in a private working folder on one of the door's\n"
    "lines and collects the application the caller filled in. Meant to be\n"
    "OpenSSH's ForceCommand for the account that callers log in to, websocketd's\n"
    "program, inetd's or systemd's telnet service, or a BBS's door; see vorq-door(8).\n"
    "\n"
    "  -f CONFIG        the configuration (default /etc/vorq/door.conf)\n"
    "  --check          check the configuration and its folders, run nothing\n"
    "  --config         print the configuration's settings as read and checked, one name=value a line;\n"
    "                   each NAME=VALUE after it is checked and listed in place of the file's\n"
    "  --sweep          collect and remove the working folders of dead sessions\n"
    "  --who            list the lines in use and the folders waiting for collection\n"
    "  --publish DIR    check the issue in DIR and make it the live one\n"
    "  --publish --back make the previous issue live again\n"
    "  --web            a caller through websocketd (UTF-8, address from REMOTE_ADDR)\n"
    "  --telnet         a telnet caller's connection on standard input (inetd, Accept=yes)\n"
    "  --stdio          a BBS door on standard input and output\n"
    "  --bbs FILE       a BBS door with the DOOR32.SYS drop file FILE\n"
    "  --plain-socket   with --bbs: the drop file's socket carries plain bytes, not telnet\n"
    "  -h, --help       show this help;  -V, --version  show the version\n";

enum class Mode { ssh, check, config, sweep, web, telnet, stdio, bbs, who, publish, back };

struct Arguments {
  std::string config = defaultConfig;
  Mode mode = Mode::ssh;
  std::string dropFile;
  std::string publishFrom;
  bool plainSocket = false;
  /// The settings given after --config, as NAME=VALUE.
  std::vector<std::string> settings;
};

Arguments parseArguments(int argc, char** argv) {
  Arguments arguments;
  bool modeGiven = false;
  auto setMode = [&](Mode mode) {
    if (modeGiven)
      throw DoorRefusal(
          "give only one of --check, --config, --sweep, --who, --publish, --web, --telnet, --stdio and --bbs");
    arguments.mode = mode;
    modeGiven = true;
  };
  for (int i = 1; i < argc; ++i) {
    std::string_view argument = argv[i];
    if (argument == "-f") {
      if (i + 1 >= argc) throw DoorRefusal("-f needs the configuration's path");
      arguments.config = argv[++i];
    } else if (argument == "--check") {
      setMode(Mode::check);
    } else if (argument == "--config") {
      setMode(Mode::config);
    } else if (argument == "--sweep") {
      setMode(Mode::sweep);
    } else if (argument == "--who") {
      setMode(Mode::who);
    } else if (argument == "--web") {
      setMode(Mode::web);
    } else if (argument == "--telnet") {
      setMode(Mode::telnet);
    } else if (argument == "--stdio") {
      setMode(Mode::stdio);
    } else if (argument == "--bbs") {
      if (i + 1 >= argc) throw DoorRefusal("--bbs needs the drop file's path");
      setMode(Mode::bbs);
      arguments.dropFile = argv[++i];
    } else if (argument == "--publish") {
      if (i + 1 >= argc) throw DoorRefusal("--publish needs the new issue's folder, or --back");
      std::string_view next = argv[++i];
      setMode(next == "--back" ? Mode::back : Mode::publish);
      if (next != "--back") arguments.publishFrom = next;
    } else if (arguments.mode == Mode::config && !argument.starts_with("-") &&
               argument.find('=') != std::string_view::npos) {
      arguments.settings.emplace_back(argument);
    } else if (argument == "--plain-socket") {
      arguments.plainSocket = true;
    } else if (argument == "-h" || argument == "--help") {
      std::fwrite(usage.data(), 1, usage.size(), stdout);
      std::exit(0);
    } else if (argument == "-V" || argument == "--version") {
      std::fputs("vorq-door " VORQ_VERSION "\n", stdout);
      std::exit(0);
    } else {
      throw DoorRefusal("unknown argument '" + std::string(argument) + "' (see vorq-door --help)");
    }
  }
  if (arguments.plainSocket && arguments.mode != Mode::bbs) throw DoorRefusal("--plain-socket goes with --bbs");
  return arguments;
}

/// The caller's TERM, a plain name of at most 64 characters; refuses otherwise.
std::string checkedTerm(const char* value) {
  // A missing TERM is treated as an empty one, which the next line marks as not plain, so both are
  // refused with the same message.
  std::string_view term = value ? value : "";
  bool plain = !term.empty();
  for (char c : term)
    plain = plain && ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                      c == '_' || c == '+' || c == '-');
  if (!plain) throw DoorRefusal("the terminal's type (TERM) is missing or not a plain name");
  if (term.size() > 64) throw DoorRefusal("the terminal's type (TERM) is too long");
  return std::string(term);
}

/// What vorq is given in each mode, and where the caller is.
SessionPlan planFor(const Arguments& arguments, const DoorConfig& config) {
  SessionPlan plan;
  switch (arguments.mode) {
    case Mode::ssh:
      if (!::isatty(0) || !::isatty(1)) throw DoorRefusal("needs a terminal: connect with ssh -t");
      plan.term = checkedTerm(std::getenv("TERM"));
      plan.origin = CallerOrigin::fromSshConnection(std::getenv("SSH_CONNECTION"));
      break;
    case Mode::web:
      // websocketd passes no TERM: the page's terminal is an xterm.
      plan.term = "xterm";
      plan.vorqArguments = {"--stdio", "--charset", "utf-8"};
      plan.origin = config.webTrustedProxies.callerOf(
          CallerOrigin::fromRemote(std::getenv("REMOTE_ADDR"), std::getenv("REMOTE_PORT")),
          std::getenv("HTTP_X_FORWARDED_FOR"));
      plan.way = "web";
      break;
    case Mode::telnet: plan = telnetPlan(); break;
    case Mode::stdio:
      plan.term = "ansi";
      plan.vorqArguments = {"--stdio"};
      plan.origin = CallerOrigin::fromSocket(0).value_or(CallerOrigin{"local", "0"});
      plan.way = "stdio";
      // Without a socket the BBS's own nodes are the only count there is.
      plan.counted = CallerOrigin::fromSocket(0).has_value();
      break;
    case Mode::bbs: {
      plan.term = "ansi";
      // vorq runs in the working folder: a relative drop file is the BBS's.
      std::string dropFile = arguments.dropFile;
      if (dropFile.empty() || dropFile.front() != '/') {
        char here[4096];
        if (!::getcwd(here, sizeof here)) throw DoorRefusal("cannot tell where the drop file " + dropFile + " is");
        dropFile = std::string(here) + "/" + dropFile;
      }
      plan.vorqArguments = {"--door", dropFile};
      if (arguments.plainSocket) plan.vorqArguments.emplace_back("--plain-socket");
      DropFileFacts facts = DropFileFacts::read(dropFile);
      if (facts.commType == 2 && facts.handle > 0 && facts.handle < 65536)
        plan.callerOutput = static_cast<int>(facts.handle);
      plan.origin = CallerOrigin::fromDropFile(dropFile);
      plan.way = "bbs";
      plan.countedAs = "node" + (facts.node.empty() ? std::string("0") : facts.node);
      break;
    }
    case Mode::check:
    case Mode::config:
    case Mode::sweep:
    case Mode::who:
    case Mode::publish:
    case Mode::back: break;
  }
  if (config.idleMinutes > 0) {
    plan.vorqArguments.emplace_back("--idle-limit");
    plan.vorqArguments.push_back(std::to_string(config.idleMinutes));
  }
  return plan;
}

/// Each newsletter of the live issue read as callers will page through it.
void checkNewsletters(const DoorConfig& config) {
  IssueFindings findings = IssueCheck::besideVorq(config.vorq).check(config.issue);
  for (const auto& warning : findings.warnings) say(warning);
  if (findings.errors.empty()) return;
  std::string message = "the issue " + config.issue + " would fail callers:";
  for (const auto& error : findings.errors) message += "\n  " + error;
  throw DoorRefusal(message);
}

int publish(const Arguments& arguments, const DoorConfig& config) {
  // The published folders and files are for the door's account to read.
  ::umask(022);
  std::string from = arguments.publishFrom;
  if (!from.empty() && from.front() != '/') {
    char here[4096];
    if (!::getcwd(here, sizeof here)) throw DoorRefusal("cannot tell where " + from + " is");
    from = std::string(here) + "/" + from;
  }
  // The tests of a cut publish end it with SIGKILL after the step they name.
  const char* killAt = std::getenv("VORQ_DOOR_TEST_KILL_AFTER");
  std::string stop = killAt ? killAt : "";
  IssuePublisher publisher(config, IssueCheck::besideVorq(config.vorq), [stop](std::string_view step) {
    if (!stop.empty() && step == stop) ::kill(::getpid(), SIGKILL);
  });
  IssuePublisher::Outcome outcome = arguments.mode == Mode::back ? publisher.back() : publisher.publish(from);
  for (const auto& note : outcome.notes) say(note);
  std::printf("vorq-door: %s: %s is live%s%s\n", arguments.mode == Mode::back ? "went back" : "published",
              outcome.live.c_str(), outcome.previous.empty() ? "" : ", the previous is ", outcome.previous.c_str());
  return 0;
}

int run(int argc, char** argv) {
  ::umask(077);
  // Blocked from the start and read only through the signalfd: no signal can
  // cut the session's ending short (DoorSession.cpp).
  sigset_t signals;
  sigemptyset(&signals);
  for (int signal : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGCHLD}) sigaddset(&signals, signal);
  Arguments arguments = parseArguments(argc, argv);
  bool session = arguments.mode == Mode::ssh || arguments.mode == Mode::web || arguments.mode == Mode::telnet ||
                 arguments.mode == Mode::stdio || arguments.mode == Mode::bbs;
  if (session) ::sigprocmask(SIG_BLOCK, &signals, nullptr);
  ::signal(SIGPIPE, SIG_IGN);

  DoorConfig config = DoorConfig::read(arguments.config);
  if (arguments.mode == Mode::publish || arguments.mode == Mode::back) return publish(arguments, config);
  if (arguments.mode == Mode::config) {
    // For vorq-web, which takes its settings from here rather than reading
    // the file itself, its options checked as the file's lines; the folders
    // are --check's.
    for (const std::string& setting : arguments.settings) {
      auto equals = setting.find('=');
      config.take(setting.substr(0, equals), setting.substr(equals + 1), "");
    }
    std::string text = config.listed();
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
  }
  config.checkFolders();
  if (arguments.mode == Mode::check) {
    // The programs first: an issue is read by the vorq-check beside them.
    checkTelnetWay(config.vorq);
    checkNewsletters(config);
    std::printf("vorq-door: ready: issue %s, spool %s, applications %s\n", config.issue.c_str(), config.spool.c_str(),
                config.applications.c_str());
    return 0;
  }
  if (arguments.mode == Mode::sweep) {
    // Files it made as someone else (root) would lock the account out of
    // its own lines and applications.
    struct stat spool {};
    if (::stat(config.spool.c_str(), &spool) == 0 && spool.st_uid != ::geteuid())
      throw DoorRefusal("run the sweep as the owner of the spool " + config.spool +
                        " (runuser -u ACCOUNT -- vorq-door --sweep)");
    SweepCount count = sweepSpool(config);
    std::printf(
        "vorq-door: swept %s: %d folders removed, %d applications collected, %d live, %d could not be"
        " collected\n",
        config.spool.c_str(), count.removed, count.collected, count.live, count.failed);
    return count.failed ? 1 : 0;
  }
  if (arguments.mode == Mode::who) {
    std::string text = SpoolView::of(config).text();
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
  }
  SessionPlan plan = planFor(arguments, config);
  int signalFd = ::signalfd(-1, &signals, SFD_NONBLOCK | SFD_CLOEXEC);
  if (signalFd < 0) throw DoorRefusal("cannot set up the signals");
  return runSession(config, plan, signalFd);
}

}  // namespace

int main(int argc, char** argv) {
  // Every exception derived from std::exception ends here as one message and exit status 1. A
  // refusal is already worded for the reader and is said as it stands; anything else gets "failed:
  // " in front.
  try {
    return run(argc, argv);
  } catch (const DoorRefusal& refusal) {
    say(refusal.what());
    return 1;
  } catch (const std::exception& error) {
    say(std::string("failed: ") + error.what());
    return 1;
  }
}
