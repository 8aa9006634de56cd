// What a key costs: key -> last byte of a page turn and of key 6 in a
// pseudo-terminal, each turn followed at once by a bare spawn of `true` and of
// the interpreter typing DATA3 (as the program spawns it: stdin /dev/null,
// stdout and stderr one pipe, read to its end), so that the three alternate;
// and the processor time of a roster showing against its wall time.
// Run: LatencyBench [demo folder] [--vorq PATH] [--command PATH] [--rounds N] [--quick]
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "BenchOptions.h"
#include "ProcessProbe.h"
#include "PtyProcess.h"
#include "Samples.h"
#include "WorkFolder.h"

extern char** environ;

namespace {

using Clock = PtyProcess::Clock;

/// Spawns `argv` as the program spawns the interpreter and reads its output
/// to the end; the time from the spawn to the collected exit.
std::chrono::nanoseconds bareSpawn(const std::vector<std::string>& argv, const std::vector<std::string>& environment) {
  std::vector<std::string> args = argv, entries = environment;
  std::vector<char*> argp, envp;
  for (std::string& a : args) argp.push_back(a.data());
  argp.push_back(nullptr);
  for (std::string& e : entries) envp.push_back(e.data());
  envp.push_back(nullptr);

  Clock::time_point start = Clock::now();
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe2");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, ends[1], 1);
  posix_spawn_file_actions_adddup2(&actions, ends[1], 2);
  pid_t child = 0;
  int failure = ::posix_spawn(&child, argp[0], &actions, nullptr, argp.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(ends[1]);
  if (failure != 0) throw std::runtime_error("cannot spawn " + argv[0]);
  char buffer[4096];
  for (;;) {
    ssize_t got = ::read(ends[0], buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
  }
  ::close(ends[0]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {}
  return Clock::now() - start;
}

/// The page count of a demo newsletter (its fourth line).
int pageCount(const char* name) {
  std::ifstream in(name, std::ios::binary);
  std::string line;
  for (int i = 0; i < 4; ++i) std::getline(in, line);
  return std::stoi(line);
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const BenchOptions options = BenchOptions::parse(argc, argv);
    WorkFolder folder(options.demo);
    const std::vector<std::string> env = WorkFolder::environment(options.command);
    const int cycles = options.roundsOr(30);
    const std::vector<std::string> bareTrue = {"/bin/true"};
    const std::vector<std::string> typeFrame = {options.command, "/C", "Type DATA3"};

    printLoad();
    std::printf("LatencyBench: %s, COMSPEC=%s, %d cycles of keys 1, 2, 3 paged through and key 6\n",
                options.vorq.c_str(), options.command.c_str(), cycles);
    Samples pageTurn, firstPage, backToMenu, keySix, spawnTrue, spawnType;
    Samples pageBytes, sixBytes;
    auto spawnBoth = [&] {
      spawnTrue.add(bareSpawn(bareTrue, env));
      spawnType.add(bareSpawn(typeFrame, env));
    };

    PtyProcess program({options.vorq}, env);
    if (program.settle().ended) throw std::runtime_error("the program ended before its menu");
    for (int cycle = -1; cycle < cycles; ++cycle) {  // the first cycle warms the caches
      const bool keep = cycle >= 0;
      for (const char* key : {"1", "2", "3"}) {
        const int pages = pageCount(key[0] == '1' ? "DATA5" : key[0] == '2' ? "DATA6" : "DATA7");
        Clock::time_point sent = program.send(key);
        PtyProcess::Burst shown = program.settle();
        if (keep) firstPage.add(shown.lastByte - sent);
        if (keep) spawnBoth();
        for (int page = 2; page <= pages + 1; ++page) {
          sent = program.send("\r");
          shown = program.settle();
          if (shown.ended) throw std::runtime_error("the program ended while paging");
          if (!keep) continue;
          (page <= pages ? pageTurn : backToMenu).add(shown.lastByte - sent);
          if (page <= pages) pageBytes.addMicros(static_cast<double>(shown.bytes));
          spawnBoth();
        }
      }
      for (int i = 0; i < 3; ++i) {
        Clock::time_point sent = program.send("6");
        PtyProcess::Burst shown = program.settle();
        if (!keep) continue;
        keySix.add(shown.lastByte - sent);
        sixBytes.addMicros(static_cast<double>(shown.bytes));
        spawnBoth();
      }
    }

    double rosterShare = -1;
    if (!options.quick) {
      // Key 5: the showing and the menu drawn after it.
      const auto cpuBefore = ProcessProbe::cpuTime(program.pid());
      Clock::time_point sent = program.send("5");
      PtyProcess::Burst shown = program.settle(std::chrono::milliseconds(120000));
      const auto cpu = ProcessProbe::cpuTime(program.pid()) - cpuBefore;
      const double wall = std::chrono::duration<double>(shown.lastByte - sent).count();
      rosterShare = 100.0 * std::chrono::duration<double>(cpu).count() / wall;
      std::printf("\nroster (key 5, to the menu's last byte after it): wall %.3f s, processor %.2f ms, %.3f %%\n", wall,
                  std::chrono::duration<double, std::milli>(cpu).count(), rosterShare);
    }
    program.send("7");
    program.finish();

    std::printf(
        "\nkey -> last byte, and the bare spawns right after each (medians of the bytes: page turn %.0f, "
        "key 6 %.0f):\n",
        pageBytes.median(), sixBytes.median());
    pageTurn.print("page turn (Enter, next page)");
    firstPage.print("first page (key 1-3 at the menu)");
    backToMenu.print("last page -> menu (Enter)");
    keySix.print("key 6 (menu drawn again)");
    spawnTrue.print("spawn of true");
    spawnType.print("spawn of vorq-command /C \"Type DATA3\"");
    const double turnRatio = pageTurn.median() / spawnTrue.median();
    std::printf("  page turn / true %.2f, page turn / Type DATA3 %.2f, key 6 / true %.2f, Type DATA3 / true %.2f\n",
                turnRatio, pageTurn.median() / spawnType.median(), keySix.median() / spawnTrue.median(),
                spawnType.median() / spawnTrue.median());

    std::printf("\n");
    printGoal("page turn / bare spawn of true", turnRatio, 1.3);
    if (!options.quick) printGoal("roster processor time / wall time", rosterShare, 0.1, " %");
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "LatencyBench: %s\n", error.what());
    return 1;
  }
}
