// What taking a line costs a door with so many lines in use, and what the
// session's look for its line's dead folders adds (through the last holder's
// words, and reading the whole spool where they are lost). The lines in use are held
// by this process through descriptors of their own, as other doors would hold
// them. Three ways of taking a line: trying 1, 2, 3... (the door's old way,
// for comparison), the door's way when the line let go last is named (every
// session that ends names its line), and when nothing is named (the last
// holder was killed). Run: LineTakeBench [rounds]
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "door/DoorConfig.h"
#include "door/LineLock.h"
#include "door/SpoolSweep.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int lines = 999;

struct Figures {
  double median, p90;
};

/// Microseconds of `rounds` runs of `step`, median and 90th percentile.
Figures timed(int rounds, const std::function<void()>& step) {
  std::vector<double> times;
  for (int round = 0; round < rounds; ++round) {
    auto start = Clock::now();
    step();
    times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return {times[times.size() / 2], times[times.size() * 9 / 10]};
}

/// The door's old way: the first free line from line 1.
std::optional<LineLock> firstFree(const std::string& spool) {
  for (int number = 1; number <= lines; ++number)
    if (auto line = LineLock::tryLine(spool, number)) return line;
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = argc > 1 ? std::atoi(argv[1]) : 2000;
  if (rounds < 10) rounds = 10;
  std::string pattern = (std::filesystem::temp_directory_path() / "vorq-line-bench-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) return 1;
  const std::string spool = pattern;
  DoorConfig config;
  config.spool = spool;
  config.applications = spool + "/applications";
  config.host = "bench";
  std::filesystem::create_directory(config.applications);

  std::printf("lines = %d; microseconds per take and let go, median / p90, %d rounds each\n", lines, rounds);
  std::printf("%-8s %-22s %-22s %-22s %-22s %-22s\n", "in use", "trying 1, 2, 3...", "the door, line named",
              "the door, none named", "+ the dead folders' look", "+ the look, words lost");
  Figures atZero{}, namedFull{}, unnamedHundred{};
  for (int inUse : {0, 100, 500, 998}) {
    std::vector<LineLock> held;
    // Lines 1 to N: how the old way leaves them, its worst case.
    for (int number = 1; number <= inUse; ++number) {
      held.push_back(*LineLock::tryLine(spool, number));
      std::filesystem::create_directory(spool + "/line-" + lineLabel(number) + "-Bench000");
    }
    Figures old = timed(rounds, [&] { firstFree(spool); });
    Figures named = timed(rounds, [&] {
      auto line = LineLock::take(spool, lines);
      line->hintFree(spool);
    });
    Figures unnamed = timed(rounds, [&] {
      std::filesystem::remove(LineLock::hintOf(spool));
      LineLock::take(spool, lines);
    });
    // A session's look: the last holder named its folder, gone since.
    Figures look = timed(rounds, [&] {
      auto line = LineLock::take(spool, lines);
      healLine(config, *line);
      line->describe("1767225600 ssh 192.0.2.7 line-" + lineLabel(line->number()) + "-Gone0000\n");
      line->hintFree(spool);
    });
    // Its fallback where the words are missing: every folder of the spool read.
    Figures fullLook = timed(rounds, [&] {
      auto line = LineLock::take(spool, lines);
      sweepLine(config, *line);
      line->hintFree(spool);
    });
    std::printf("%-8d %8.1f / %-11.1f %8.1f / %-11.1f %8.1f / %-11.1f %8.1f / %-11.1f %8.1f / %-11.1f\n", inUse,
                old.median, old.p90, named.median, named.p90, unnamed.median, unnamed.p90, look.median, look.p90,
                fullLook.median, fullLook.p90);
    if (inUse == 0) atZero = named;
    if (inUse == 998) namedFull = named;
    if (inUse == 100) unnamedHundred = unnamed;
    for (int number = 1; number <= inUse; ++number)
      std::filesystem::remove(spool + "/line-" + lineLabel(number) + "-Bench000");
  }
  std::filesystem::remove_all(spool);
  bool full = namedFull.median <= 2 * atZero.median;
  bool hundred = unnamedHundred.median <= 2 * atZero.median;
  std::printf("goal: at 998 of 999 in use, the line let go last named: within 2x of none in use (%.1f us): %s\n",
              2 * atZero.median, full ? "met" : "not met");
  std::printf("goal: at 100 in use, nothing named: within 2x of none in use: %s\n", hundred ? "met" : "not met");
  return full && hundred ? 0 : 1;
}
