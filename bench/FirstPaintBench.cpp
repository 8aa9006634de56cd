// How soon the first full menu reaches a caller over a link with a round trip
// r: the program in a pseudo-terminal behind a proxy that delays each way by
// r/2 (the terminal's answer to the cursor question comes back r after the
// question left), for a terminal that answers and for links where nothing
// answers, beside a program that only writes the same menu.
// Run: FirstPaintBench [demo folder] [--vorq PATH] [--command PATH] [--rounds N]
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "BenchOptions.h"
#include "ProcessProbe.h"
#include "Samples.h"
#include "WorkFolder.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

/// One way of reaching the caller.
struct Scenario {
  const char* name;
  std::vector<std::string> argv;
  std::string term;
  bool terminalAnswers;  ///< the far end answers the cursor question
};

/// One run: from the fork to the moment the far end holds the last byte of
/// the first menu (the program waits for its first key, or has ended), and
/// what was written up to then.
struct Run {
  Clock::duration firstMenu{};
  std::string bytes;
};

Run runOnce(const Scenario& scenario, const std::vector<std::string>& environment, milliseconds roundTrip) {
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  int master = -1, slave = -1;
  if (::openpty(&master, &slave, nullptr, nullptr, &size) < 0) throw std::runtime_error("openpty");
  std::vector<std::string> args = scenario.argv, env = environment;
  for (std::string& e : env)
    if (e.starts_with("TERM=")) e = "TERM=" + scenario.term;
  std::vector<char*> argp, envp;
  for (std::string& a : args) argp.push_back(a.data());
  argp.push_back(nullptr);
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  Clock::time_point start = Clock::now();
  pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    ::close(master);
    if (::login_tty(slave) < 0) _exit(126);
    ::execve(argp[0], argp.data(), envp.data());
    _exit(127);
  }
  ::close(slave);
  ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);

  Run run;
  Clock::time_point lastRead = start;
  std::vector<Clock::time_point> answersDue;  // when an answer reaches the program
  std::size_t questionsSeen = 0;
  bool ended = false;
  auto deadline = start + std::chrono::seconds(20);
  for (;;) {
    // Woken for the output, for an answer due (to the microsecond), and every
    // 2 ms to look whether the program waits for its key.
    Clock::duration wait = milliseconds(2);
    if (!answersDue.empty()) wait = std::clamp(answersDue.front() - Clock::now(), Clock::duration::zero(), wait);
    auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(wait).count();
    timespec limit{static_cast<time_t>(nanos / 1000000000), static_cast<long>(nanos % 1000000000)};
    pollfd fd{master, POLLIN, 0};
    ::ppoll(&fd, 1, &limit, nullptr);
    char buffer[65536];
    for (;;) {
      ssize_t got = ::read(master, buffer, sizeof buffer);
      if (got <= 0) {
        if (got < 0 && errno != EAGAIN) ended = true;  // EIO: the program has closed the terminal
        break;
      }
      lastRead = Clock::now();
      run.bytes.append(buffer, static_cast<std::size_t>(got));
    }
    for (std::size_t at; (at = run.bytes.find("\x1b[6n", questionsSeen)) != std::string::npos;) {
      questionsSeen = at + 4;
      if (scenario.terminalAnswers) answersDue.push_back(lastRead + roundTrip);
    }
    while (!answersDue.empty() && Clock::now() >= answersDue.front()) {
      ssize_t ignored = ::write(master, "\x1b[1;1R", 6);
      (void)ignored;
      answersDue.erase(answersDue.begin());
    }
    if (ended || ProcessProbe::waitsForKey(pid)) {
      // What the terminal's buffers still held.
      ::poll(&fd, 1, 5);
      for (ssize_t got; (got = ::read(master, buffer, sizeof buffer)) > 0;) {
        lastRead = Clock::now();
        run.bytes.append(buffer, static_cast<std::size_t>(got));
      }
      break;
    }
    if (Clock::now() > deadline) throw std::runtime_error(std::string(scenario.name) + ": no menu in 20 s");
  }
  run.firstMenu = lastRead + roundTrip / 2 - start;
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  ::close(master);
  return run;
}

double loadAverage() {
  std::ifstream in("/proc/loadavg");
  double load = 0;
  in >> load;
  return load;
}

}  // namespace

int main(int argc, char** argv) {
  BenchOptions options = BenchOptions::parse(argc, argv);
  int rounds = options.rounds > 0 ? options.rounds : 20;
  WorkFolder folder(options.demo);
  std::vector<std::string> environment = WorkFolder::environment(options.command);

  // The bytes of the first menu, for the program that only writes them.
  Scenario answered{"tty, UTF-8, the terminal answers", {options.vorq}, "xterm-256color", true};
  Run reference = runOnce(answered, environment, milliseconds(0));
  {
    std::ofstream out("MENU.BYTES", std::ios::binary);
    out << reference.bytes;
  }
  const Scenario scenarios[] = {
      answered,
      {"tty, UTF-8, nothing answers", {options.vorq}, "xterm-256color", false},
      {"tty, code page 437 (TERM=pc3), no question", {options.vorq}, "pc3", false},
      {"stdio link (--stdio), no question", {options.vorq, "--stdio"}, "xterm-256color", false},
      {"only writes the menu (cat)", {"/bin/cat", "MENU.BYTES"}, "xterm-256color", false},
  };
  std::printf("FirstPaintBench: %d rounds, load %.2f on %ld processors; the first menu's %zu bytes\n", rounds,
              loadAverage(), ::sysconf(_SC_NPROCESSORS_ONLN), reference.bytes.size());
  // Today's local start: the answering terminal at no distance, measured first.
  double localStart = 0;
  for (int rtt : {0, 50, 200}) {
    std::printf("round trip %d ms: spawn to the last byte of the first menu at the far end\n", rtt);
    std::vector<Samples> samples(std::size(scenarios));
    for (int round = 0; round < rounds; ++round)
      for (std::size_t i = 0; i < std::size(scenarios); ++i)
        samples[i].add(runOnce(scenarios[i], environment, milliseconds(rtt)).firstMenu);
    for (std::size_t i = 0; i < std::size(scenarios); ++i) samples[i].print(scenarios[i].name);
    if (rtt == 0) localStart = samples[0].median();
    // The way to the far end (r/2) is every program's; what the program adds
    // beyond it is to stay within r (the question) plus today's local start,
    // with 1 ms for the noise of a shared machine.
    double goal = rtt * 1000.0 + localStart;
    for (std::size_t i = 0; i + 1 < std::size(scenarios); ++i) {
      double sent = samples[i].median() - rtt * 500.0;
      std::printf("  goal: %-44s menu sent after %9.1f us, r + local start %9.1f us: %s\n", scenarios[i].name, sent,
                  goal, sent <= goal + 1000.0 ? "met" : "not met");
    }
  }
  std::printf("load %.2f at the end\n", loadAverage());
  return 0;
}
