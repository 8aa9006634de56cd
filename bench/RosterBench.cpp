// What a roster showing costs: processor time against wall time, and how late
// each fade step ends against its schedule (the first wait's start plus the
// units so far at 200 microseconds each; showings run back to back keep one
// schedule, as the delay does). Run: RosterBench [showings]
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

#include "Services.h"
#include "console/ConsoleDevice.h"
#include "console/LineInput.h"
#include "console/SteadyDelay.h"
#include "console/TextScreen.h"
#include "console/ToneQueue.h"
#include "files/CommandShell.h"
#include "files/FileTable.h"
#include "roster/RosterShow.h"

namespace {

using Clock = SteadyDelay::Clock;

/// Keeps each frame, as a display does before it paints.
class CopyingDisplay : public Display {
 public:
  void present(const Grid& grid, Position, bool, RowMask) override { last_ = grid; }
  void bell() override {}

 private:
  Grid last_;
};

/// No key is read during a showing; one that is asked for ends the run.
class NoKeys : public KeySource {
 public:
  Key nextKey() override {
    std::fprintf(stderr, "RosterBench: the showing asked for a key\n");
    std::exit(1);
  }
};

/// Passes each wait to the real delay and notes when it came back.
class TimedDelay : public Delay {
 public:
  void wait(long units) override {
    if (!start_) start_ = Clock::now();
    inner_.wait(units);
    Clock::time_point back = Clock::now();
    totalUnits_ += units;
    Clock::time_point scheduled = *start_ + SteadyDelay::unitLength * totalUnits_;
    lateness.push_back(std::chrono::duration<double, std::micro>(back - scheduled).count());
  }
  std::vector<double> lateness;  ///< Microseconds, one per step.

 private:
  SteadyDelay inner_;
  std::optional<Clock::time_point> start_;
  long totalUnits_ = 0;
};

double processSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

}  // namespace

int main(int argc, char** argv) {
  int showings = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1;

  CopyingDisplay display;
  NoKeys keys;
  ToneQueue tones{[] {}};
  TextScreen screen{display, keys, tones};
  LineInput lineInput{screen};
  FileTable files;
  ConsoleDevice console{screen, tones};
  CommandShell shell{console, keys, {}};
  TimedDelay delay;
  Services services{screen, lineInput, files, shell, delay};
  RosterShow show{services};

  for (int i = 0; i < showings; ++i) {
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    double cpuBefore = processSeconds();
    Clock::time_point wallBefore = Clock::now();
    delay.lateness.clear();

    show.run();

    double wall = std::chrono::duration<double>(Clock::now() - wallBefore).count();
    double cpu = processSeconds() - cpuBefore;
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    const std::vector<double>& late = delay.lateness;
    double maxLate = *std::max_element(late.begin(), late.end());
    double meanLate = 0;
    for (double l : late) meanLate += l;
    meanLate /= static_cast<double>(late.size());

    std::printf("showing %d: wall %.3f s, cpu %.6f s (%.4f%% of one core), %ld voluntary switches\n", i + 1, wall, cpu,
                100.0 * cpu / wall, after.ru_nvcsw - before.ru_nvcsw);
    std::printf("  %zu steps, lateness against schedule: max %.1f us, mean %.1f us, last step %.1f us\n", late.size(),
                maxLate, meanLate, late.back());
  }
  return 0;
}
