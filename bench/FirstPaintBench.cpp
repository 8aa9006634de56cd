// How soon the first full menu reaches a caller over a link with round trip
// r (0, 50, 200 ms): the program behind a link that holds each byte back r/2
// each way (bench/DelayedLink), from its start to the moment the far side has
// the whole menu, beside a program that only writes the same bytes
// (bench/MenuWriter) over the same link. Links: a pseudo-terminal whose far
// side answers the cursor-position question, one whose far side never does,
// and a pipe each way (--stdio); each in UTF-8 and in code page 437. Goals: the
// menu within r plus the local start, and within r/4 of the writer's.
// Run: FirstPaintBench [demo folder] [--vorq PATH] [--command PATH] [--rounds N]
#include <signal.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "BenchOptions.h"
#include "DelayedLink.h"
#include "Samples.h"
#include "WorkFolder.h"

namespace {

using Kind = DelayedLink::Kind;
using std::chrono::milliseconds;

constexpr milliseconds deadline{20000};
constexpr int roundTrips[] = {0, 50, 200};  // ms

/// One way of reaching the program, and what its first menu is.
struct Config {
  std::string name;
  Kind kind;
  std::string profile;  ///< "UTF-8" or "CP437"
  std::vector<std::string> flags;
  std::string menu;   ///< the bytes of the first menu, recorded
  std::string tail;   ///< the menu's last bytes, found nowhere else in it
  std::string file;   ///< where the writer reads the menu from
  int questions = 0;  ///< cursor questions in the recording
  std::map<int, Samples> program, writer;
  int differed = 0;  ///< timed starts whose bytes up to the whole menu were not the recording's
};

/// Records the first menu on a link without delay; the program settles
/// (waits for a key) before the bytes count as whole.
void record(Config& c, const BenchOptions& options, const std::vector<std::string>& env, int index) {
  std::vector<std::string> argv{options.vorq};
  argv.insert(argv.end(), c.flags.begin(), c.flags.end());
  DelayedLink link(argv, env, c.kind, std::chrono::microseconds(0));
  link.relayUntilSettled(deadline, milliseconds(20));
  c.menu = link.received();
  c.questions = link.questionsSeen();
  // The shortest tail that occurs only at the end: the menu is whole when it has come.
  for (std::size_t length = 16; length <= c.menu.size(); length *= 2) {
    c.tail = c.menu.substr(c.menu.size() - length);
    if (c.menu.find(c.tail) == c.menu.size() - length) break;
  }
  if (c.menu.size() < 500 || c.tail.empty()) throw std::runtime_error(c.name + ": no menu was recorded");
  c.file = "menu-" + std::to_string(index) + ".bytes";
  std::ofstream(c.file, std::ios::binary) << c.menu;
}

/// One start behind a link of round trip `rtt` ms: spawn to the whole menu at
/// the far side. Counts in `c` a start whose bytes were not the recorded menu.
std::chrono::nanoseconds timeToMenu(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                                    Config& c, int rtt) {
  DelayedLink link(argv, env, c.kind, std::chrono::microseconds(rtt * 500));
  std::optional<DelayedLink::Clock::time_point> whole = link.relayUntilTail(c.tail, deadline);
  if (!whole)
    throw std::runtime_error(c.name + ": the menu did not arrive whole behind a round trip of " + std::to_string(rtt) +
                             " ms (" + std::to_string(link.received().size()) + " of " + std::to_string(c.menu.size()) +
                             " bytes)");
  if (link.received() != c.menu) ++c.differed;
  return *whole - link.startTime();
}

}  // namespace

int main(int argc, char** argv) {
  try {
    ::signal(SIGPIPE, SIG_IGN);  // a program gone while a key is on its way
    const BenchOptions options = BenchOptions::parse(argc, argv);
    WorkFolder folder(options.demo);
    const std::vector<std::string> env = WorkFolder::environment(options.command);
    const int rounds = options.roundsOr(20);

    std::vector<Config> configs{
        {"tty, far side answers", Kind::ttyAnswering, "UTF-8", {}, {}, {}, {}, 0, {}, {}},
        {"tty, question swallowed", Kind::ttySilent, "UTF-8", {}, {}, {}, {}, 0, {}, {}},
        {"stdio (pipes)", Kind::stdio, "UTF-8", {"--stdio", "--charset", "utf-8"}, {}, {}, {}, 0, {}, {}},
        {"tty, far side answers", Kind::ttyAnswering, "CP437", {"--charset", "cp437"}, {}, {}, {}, 0, {}, {}},
        {"tty, question swallowed", Kind::ttySilent, "CP437", {"--charset", "cp437"}, {}, {}, {}, 0, {}, {}},
        {"stdio (pipes)", Kind::stdio, "CP437", {"--stdio"}, {}, {}, {}, 0, {}, {}},
    };
    printLoad();
    for (std::size_t i = 0; i < configs.size(); ++i) record(configs[i], options, env, static_cast<int>(i));
    std::printf(
        "FirstPaintBench: %s, %d rounds; each round starts, for every round trip and link, the program and\n"
        "then the writer of its recorded menu\n",
        options.vorq.c_str(), rounds);
    for (const Config& c : configs)
      std::printf("  %-5s %-24s menu %5zu bytes, %d cursor question(s), whole at its last %zu bytes\n",
                  c.profile.c_str(), c.name.c_str(), c.menu.size(), c.questions, c.tail.size());

    for (int round = -2; round < rounds; ++round) {  // two rounds to warm the caches first
      for (int rtt : roundTrips) {
        for (Config& c : configs) {
          std::vector<std::string> program{options.vorq};
          program.insert(program.end(), c.flags.begin(), c.flags.end());
          std::chrono::nanoseconds p = timeToMenu(program, env, c, rtt);
          std::chrono::nanoseconds w = timeToMenu({MENU_WRITER_BINARY, c.file}, env, c, rtt);
          if (round < 0) continue;
          c.program[rtt].add(p);
          c.writer[rtt].add(w);
        }
      }
    }

    for (const Config& c : configs)
      if (c.differed > 0)
        std::printf("  %s %s: %d of the timed starts sent other bytes than the recorded menu before its end\n",
                    c.profile.c_str(), c.name.c_str(), c.differed);

    // Today's local start: the tty link with a terminal that answers, no delay, per profile;
    // at its 90th percentile, so that the noise between two equal starts does not decide.
    std::map<std::string, double> local;
    for (const Config& c : configs)
      if (c.kind == Kind::ttyAnswering) local[c.profile] = c.program.at(0).quantile(0.9) / 1000;

    std::printf("\nstart -> the whole first menu at the far side, medians in ms (p10-p90), writer = the yardstick:\n");
    std::printf("  %-5s %-24s %4s %22s %18s %9s %9s\n", "", "link", "rtt", "program", "writer", "prog-wr", "prog/wr");
    for (const Config& c : configs) {
      for (int rtt : roundTrips) {
        const Samples& p = c.program.at(rtt);
        const Samples& w = c.writer.at(rtt);
        std::printf("  %-5s %-24s %4d %8.2f (%5.1f-%5.1f) %8.2f (%5.1f-%5.1f) %9.2f %9.2f\n", c.profile.c_str(),
                    c.name.c_str(), rtt, p.median() / 1000, p.quantile(0.1) / 1000, p.quantile(0.9) / 1000,
                    w.median() / 1000, w.quantile(0.1) / 1000, w.quantile(0.9) / 1000, (p.median() - w.median()) / 1000,
                    p.median() / w.median());
      }
    }

    std::printf(
        "\ngoals: the first full menu within r plus the local start (tty, answering, r = 0, p90: UTF-8 %.2f ms,"
        " CP437 %.2f ms):\n",
        local["UTF-8"], local["CP437"]);
    bool all = true;
    for (const Config& c : configs) {
      for (int rtt : roundTrips) {
        if (c.kind == Kind::ttyAnswering && rtt == 0) continue;  // the local start itself
        std::string what = c.profile + ", " + c.name + ", r = " + std::to_string(rtt) + " ms";
        all = printGoal(what.c_str(), c.program.at(rtt).median() / 1000, rtt + local[c.profile], " ms") && all;
      }
    }
    std::printf("all: %s\n", all ? "met" : "not met");

    // The link's delay is the writer's too: what is left above it is the
    // program's own, and a round trip waited for before the paint shows as +1 r.
    std::printf("\ngoals: the first full menu within r/4 of the writer's (medians, r = 50 and 200 ms):\n");
    bool near = true;
    for (const Config& c : configs) {
      for (int rtt : roundTrips) {
        if (rtt == 0) continue;
        std::string what = c.profile + ", " + c.name + ", r = " + std::to_string(rtt) + " ms";
        double above = (c.program.at(rtt).median() - c.writer.at(rtt).median()) / 1000;
        near = printGoal(what.c_str(), above, rtt / 4.0, " ms") && near;
      }
    }
    std::printf("all: %s\n", near ? "met" : "not met");
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "FirstPaintBench: %s\n", error.what());
    return 1;
  }
}
