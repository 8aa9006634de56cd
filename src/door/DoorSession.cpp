// The session's steps. Every signal the launcher cares about is blocked and
// read from a signalfd, so none ever interrupts it: a hang-up that lands while
// the application is being collected is just a number read later, or never.
#include "door/DoorSession.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <syslog.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <exception>
#include <optional>

#include "door/CallerSlot.h"
#include "door/Collector.h"
#include "door/DoorRefusal.h"
#include "door/LineLock.h"
#include "door/LineUse.h"
#include "door/SmallFiles.h"
#include "door/SpoolSweep.h"
#include "system/FileDescriptor.h"

namespace {

/// A new private folder <spool>/line-NN-XXXXXXXX, named in the line's lock
/// file before it is made, so that the line's next holder finds it however
/// this session ends.
std::string makeWorkFolder(const std::string& spool, const LineLock& line, LineUse words) {
  static constexpr char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  for (int attempt = 0; attempt < 100; ++attempt) {
    unsigned char random[8];
    if (::getrandom(random, sizeof random, 0) != sizeof random) break;
    words.folder = "line-" + lineLabel(line.number()) + "-";
    for (unsigned char r : random) words.folder += letters[r % (sizeof letters - 1)];
    line.describe(words.words());
    std::string path = spool + "/" + words.folder;
    if (::mkdir(path.c_str(), 0700) == 0) return path;
    if (errno != EEXIST) break;
  }
  throw DoorRefusal("cannot make a working folder in the spool " + spool);
}

/// Copies the issue's files into `work`, read-only.
void copyIssue(const std::string& issue, const std::string& work) {
  char buffer[65536];
  for (std::string_view name : issueFiles) {
    std::string from = issue + "/" + std::string(name), to = work + "/" + std::string(name);
    FileDescriptor source(::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    FileDescriptor copy(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0400));
    bool good = source && copy;
    while (good) {
      ssize_t got = ::read(source.get(), buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        good = got == 0;
        break;
      }
      for (ssize_t done = 0; good && done < got;) {
        ssize_t wrote = ::write(copy.get(), buffer + done, static_cast<std::size_t>(got - done));
        if (wrote < 0 && errno == EINTR) continue;
        good = wrote > 0;
        done += wrote;
      }
    }
    if (!good) throw DoorRefusal("cannot copy the issue into " + work);
    if (::fchmod(copy.get(), 0444) != 0) throw DoorRefusal("cannot make the issue's copies read-only");
  }
}

/// The first signal waiting on `signalFd` other than SIGCHLD, or 0.
int takeSignals(int signalFd) {
  int first = 0;
  signalfd_siginfo info{};
  while (::read(signalFd, &info, sizeof info) == static_cast<ssize_t>(sizeof info))
    if (info.ssi_signo != SIGCHLD && first == 0) first = static_cast<int>(info.ssi_signo);
  return first;
}

/// Runs vorq in `work` and waits for its end, passing a noted signal on.
/// Returns vorq's status, or 128 and the signal that ended it or the door.
int runVorq(const DoorConfig& config, const SessionPlan& plan, const std::string& work, int signalFd) {
  std::vector<std::string> environment = {"HOME=" + work, "PATH=/usr/bin:/bin", "TERM=" + plan.term,
                                          "COMSPEC=" + config.command};
  std::vector<char*> envp, argv;
  for (auto& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::string program = config.vorq;
  argv.push_back(program.data());
  std::vector<std::string> arguments = plan.vorqArguments;
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);

  pid_t child = ::fork();
  if (child < 0) throw DoorRefusal("cannot start vorq");
  if (child == 0) {
    sigset_t none;
    sigemptyset(&none);
    ::signal(SIGPIPE, SIG_DFL);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    if (::chdir(work.c_str()) == 0) ::execve(program.c_str(), argv.data(), envp.data());
    const char failed[] = "vorq-door: cannot run vorq\n";
    [[maybe_unused]] auto ignored = ::write(2, failed, sizeof failed - 1);
    ::_exit(127);
  }
  int noted = 0;
  for (;;) {
    int status = 0;
    pid_t ended = ::waitpid(child, &status, WNOHANG);
    if (ended == child) {
      if (noted) return 128 + noted;
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    pollfd wait{signalFd, POLLIN, 0};
    if (::poll(&wait, 1, -1) < 0 && errno != EINTR) {
      // Never collect while vorq may still write: wait for its end as it comes.
      while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {}
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    int signal = takeSignals(signalFd);
    if (signal && !noted) {
      noted = signal;
      // A hang-up stays a hang-up; the rest end vorq as SIGTERM does.
      ::kill(child, signal == SIGHUP ? SIGHUP : SIGTERM);
    }
  }
}

/// A one-line screen for a caller who is let go before vorq starts.
void turnAway(const SessionPlan& plan, const std::string& words) {
  std::string screen = "\x1b[0m\x1b[2J\x1b[H\r\n " + words + "\r\n\r\n";
  writeAll(plan.callerOutput, screen);
  if (::isatty(plan.callerOutput)) ::tcdrain(plan.callerOutput);
}

void busyScreen(const DoorConfig& config, const SessionPlan& plan) {
  turnAway(plan, config.lines == 1
                     ? std::string("The line is busy. Please call again later.")
                     : "All " + std::to_string(config.lines) + " lines are busy. Please call again later.");
  ::syslog(LOG_USER | LOG_NOTICE, "all %d lines busy: %s turned away, status 0", config.lines,
           plan.origin.address.c_str());
}

}  // namespace

void say(const std::string& message) {
  std::string line = "vorq-door: " + message + "\n";
  writeAll(2, line);
}

int runSession(const DoorConfig& config, const SessionPlan& plan, int signalFd) {
  // The share first: a caller past it must not hold a line even for a moment.
  const bool counted = plan.counted && config.linesPerAddress > 0;
  const std::string& key = plan.countedAs.empty() ? plan.origin.address : plan.countedAs;
  std::optional<CallerSlot> share =
      counted ? CallerSlot::take(config.spool, key, config.linesPerAddress) : std::optional<CallerSlot>();
  if (counted) {
    if (!share) {
      turnAway(plan, "Too many calls from your address. Please call again later.");
      ::syslog(LOG_USER | LOG_NOTICE, "%s holds %d lines already: turned away, status 0", key.c_str(),
               config.linesPerAddress);
      return 0;
    }
  }
  auto line = LineLock::take(config.spool, config.lines);
  if (!line) {
    busyScreen(config, plan);
    return 0;
  }
  // Holding the line proves every other folder of it dead: collect them now
  // rather than at the next sweep. A failure leaves them to the next holder,
  // named in the line's words, and to the sweep.
  LineUse words;
  words.waiting = healLine(config, *line).stayed;
  words.since = static_cast<long long>(std::time(nullptr));
  words.way = plan.way;
  words.address = plan.origin.address;
  const std::string work = makeWorkFolder(config.spool, *line, words);
  SessionNote note{plan.origin.address, plan.origin.port, static_cast<long>(::getpid()), line->number()};
  int status = 0;
  try {
    note.writeInto(work);
    copyIssue(config.issue, work);
    // A signal noted before vorq starts means it is not started at all.
    int early = takeSignals(signalFd);
    status = early ? 128 + early : runVorq(config, plan, work, signalFd);
  } catch (const std::exception& failure) {  // a refusal, or the memory ran out
    say(failure.what());
    status = 1;
  }
  // The straight path: whatever happened above, collect and clean up.
  if (::chdir("/") != 0) status = 1;
  try {
    Collector(config.applications, config.host).collect(work, note);
    if (!removeFolder(work)) ::syslog(LOG_USER | LOG_WARNING, "cannot remove %s", work.c_str());
  } catch (const std::exception& failure) {
    std::string message = std::string(failure.what()) + ": the application stays in " + work;
    say("could not collect the application: " + message);
    ::syslog(LOG_USER | LOG_ERR, "line %d: could not collect the application: %s", line->number(), message.c_str());
    status = 1;
  }
  line->hintFree(config.spool);
  return status;
}
