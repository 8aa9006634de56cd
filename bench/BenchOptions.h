// The arguments the process benchmarks share, and their goal lines.
//   Bench [demo folder] [--vorq PATH] [--command PATH] [--rounds N] [--large-mib N] [--quick] [--verbose]
//         [--also VORQ[:COMMAND]]...
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

/// Which programs and files a benchmark runs, and how long.
struct BenchOptions {
  /// The folder with DATA0, DATA3, DATA5-7.
  std::string demo = VORQ_DEMO_DIR;
  /// The program.
  std::string vorq = VORQ_BINARY;
  /// The interpreter COMSPEC names.
  std::string command = VORQ_COMMAND_BINARY;
  /// Rounds of each measure; 0: the benchmark's own default.
  int rounds = 0;
  /// Size of the large newsletter in MiB.
  int largeMiB = 100;
  /// Leaves out the slow parts (the roster, the large newsletter).
  bool quick = false;
  /// Prints each step's figures, not only the totals.
  bool verbose = false;
  /// Other builds measured in the same rounds: "VORQ" or "VORQ:COMMAND".
  std::vector<std::string> also;

  /// Reads the arguments; throws std::invalid_argument on an unknown one.
  static BenchOptions parse(int argc, char** argv) {
    BenchOptions options;
    for (int i = 1; i < argc; ++i) {
      std::string_view arg = argv[i];
      auto value = [&]() -> std::string {
        if (i + 1 >= argc) throw std::invalid_argument(std::string(arg) + " needs a value");
        return argv[++i];
      };
      if (arg == "--vorq")
        options.vorq = value();
      else if (arg == "--command")
        options.command = value();
      else if (arg == "--rounds")
        options.rounds = std::stoi(value());
      else if (arg == "--large-mib")
        options.largeMiB = std::stoi(value());
      else if (arg == "--quick")
        options.quick = true;
      else if (arg == "--verbose")
        options.verbose = true;
      else if (arg == "--also")
        options.also.push_back(value());
      else if (!arg.starts_with("--"))
        options.demo = arg;
      else
        throw std::invalid_argument("unknown argument " + std::string(arg));
    }
    // The benchmarks work in a folder of their own: paths are taken from here.
    auto absolute = [](std::string& path) { path = std::filesystem::absolute(path).string(); };
    absolute(options.demo);
    absolute(options.vorq);
    absolute(options.command);
    for (std::string& also : options.also) {
      std::size_t colon = also.find(':');
      std::string vorq = also.substr(0, colon);
      absolute(vorq);
      if (colon == std::string::npos) {
        also = vorq;
      } else {
        std::string command = also.substr(colon + 1);
        absolute(command);
        also = vorq + ":" + command;
      }
    }
    return options;
  }
  /// The rounds asked for, or `fallback`.
  int roundsOr(int fallback) const { return rounds > 0 ? rounds : fallback; }
};

/// Prints the machine's load: timings taken while other work runs are not comparable.
inline void printLoad() {
  std::FILE* in = std::fopen("/proc/loadavg", "r");
  double oneMinute = -1;
  if (in != nullptr) {
    if (std::fscanf(in, "%lf", &oneMinute) != 1) oneMinute = -1;
    std::fclose(in);
  }
  long processors = ::sysconf(_SC_NPROCESSORS_ONLN);
  std::printf("load average %.2f on %ld processors%s\n", oneMinute, processors,
              oneMinute > 0.5 * static_cast<double>(processors) ? " (busy: the timings are not to be trusted)" : "");
}

/// Prints "goal: <what> <measured> (goal <= <limit>): met" or "not met"; returns whether met.
inline bool printGoal(const char* what, double measured, double limit, const char* unit = "") {
  bool met = measured <= limit;
  std::printf("goal: %-52s %10.3f%s (goal <= %g%s): %s\n", what, measured, unit, limit, unit, met ? "met" : "not met");
  return met;
}
