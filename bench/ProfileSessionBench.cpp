// What a real session writes to its caller in each profile: the scripted
// session of the byte benchmarks (bench/SessionScript.h) played on the
// program itself, in UTF-8 on a pseudo-terminal (TERM=xterm-256color, 256
// colours), in code page 437 on a pseudo-terminal (--charset cp437) and on a
// pipe each way (--stdio), each in a fresh copy of the demo; the bytes from
// one settled screen (the program waits for its next key) to the next.
// Run: ProfileSessionBench [demo folder] [--vorq PATH] [--command PATH] [--verbose]
#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "BenchOptions.h"
#include "DelayedLink.h"
#include "SessionScript.h"
#include "WorkFolder.h"

namespace {

constexpr std::chrono::milliseconds deadline{30000};
constexpr std::chrono::milliseconds quiet{10};

/// One way of running the session, and what it wrote.
struct Run {
  std::string name;
  DelayedLink::Kind kind;
  std::vector<std::string> flags;
  std::vector<std::size_t> bytes;                ///< per step, the start first
  std::map<std::string, std::string> filesLeft;  ///< files the session wrote, by name
};

/// Plays the script; the start is step 0.
void play(Run& run, const BenchOptions& options, const std::vector<ScriptStep>& script) {
  WorkFolder folder(options.demo);
  std::set<std::string> before;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path())) before.insert(entry.path().filename());
  std::vector<std::string> argv{options.vorq};
  argv.insert(argv.end(), run.flags.begin(), run.flags.end());
  {
    DelayedLink link(argv, WorkFolder::environment(options.command), run.kind, std::chrono::microseconds(0));
    std::size_t counted = 0;
    auto count = [&] {
      run.bytes.push_back(link.received().size() - counted);
      counted = link.received().size();
    };
    link.relayUntilSettled(deadline, quiet);
    count();
    for (const ScriptStep& step : script) {
      link.send(step.key);
      if (step.ends) {
        std::optional<int> status = link.relayUntilEnd(deadline);
        if (status != 0)
          throw std::runtime_error(run.name + ": the program did not end well after " + step.what +
                                   (status ? " (status " + std::to_string(*status) + ")" : " (still running)"));
      } else {
        link.relayUntilSettled(deadline, quiet);
      }
      count();
    }
  }
  // The session's own files (the application), to tell that the keys did the same in every run.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.path())) {
    if (!entry.is_regular_file() || before.count(entry.path().filename())) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    run.filesLeft[entry.path().filename()] =
        std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
}

}  // namespace

int main(int argc, char** argv) {
  try {
    ::signal(SIGPIPE, SIG_IGN);
    const BenchOptions options = BenchOptions::parse(argc, argv);
    const std::vector<ScriptStep> script = sessionScript(options.demo);
    std::vector<Run> runs{
        {"UTF-8 tty", DelayedLink::Kind::ttyAnswering, {}, {}, {}},
        {"CP437 tty", DelayedLink::Kind::ttyAnswering, {"--charset", "cp437"}, {}, {}},
        {"CP437 stdio", DelayedLink::Kind::stdio, {"--stdio"}, {}, {}},
    };
    for (Run& run : runs) play(run, options, script);

    std::printf("ProfileSessionBench: %s on %s, %zu keys; bytes the program wrote to its caller\n",
                options.vorq.c_str(), options.demo.c_str(), script.size());
    const Run& reference = runs.front();
    for (const Run& run : runs) {
      if (run.filesLeft.empty()) throw std::runtime_error(run.name + ": the session left no application");
      if (run.filesLeft.size() != reference.filesLeft.size() ||
          !std::equal(run.filesLeft.begin(), run.filesLeft.end(), reference.filesLeft.begin(),
                      [](const auto& a, const auto& b) { return a.second == b.second; }))
        throw std::runtime_error(run.name + ": the session's application differs from the " + reference.name +
                                 " one's: the keys did not do the same");
    }
    std::printf("  every run left the same application (%zu file(s)): the keys did the same\n",
                reference.filesLeft.size());

    std::vector<std::string> kinds{"full menu", "page turn", "key echo", "form step", "key 6 (same menu)", "farewell"};
    auto kindOf = [&](std::size_t step) { return step == 0 ? std::string("full menu") : script[step - 1].kind; };
    if (options.verbose) {
      std::printf("\n  %-40s %-18s", "screen", "kind");
      for (const Run& run : runs) std::printf(" %12s", run.name.c_str());
      std::printf("\n");
      for (std::size_t i = 0; i < reference.bytes.size(); ++i) {
        std::printf("  %-40s %-18s", i == 0 ? "start" : script[i - 1].what.c_str(), kindOf(i).c_str());
        for (const Run& run : runs) std::printf(" %12zu", run.bytes[i]);
        std::printf("\n");
      }
    }
    std::printf("\n  %-20s %7s", "kind of change", "screens");
    for (const Run& run : runs) std::printf(" %12s", run.name.c_str());
    for (std::size_t r = 1; r < runs.size(); ++r) std::printf(" %14s", (runs[r].name + " /").c_str());
    std::printf("\n");
    std::vector<std::size_t> totals(runs.size(), 0);
    auto row = [&](const std::string& name, const std::function<bool(std::size_t)>& counts) {
      int screens = 0;
      std::vector<std::size_t> sums(runs.size(), 0);
      for (std::size_t i = 0; i < reference.bytes.size(); ++i) {
        if (!counts(i)) continue;
        ++screens;
        for (std::size_t r = 0; r < runs.size(); ++r) sums[r] += runs[r].bytes[i];
      }
      std::printf("  %-20s %7d", name.c_str(), screens);
      for (std::size_t sum : sums) std::printf(" %12zu", sum);
      for (std::size_t r = 1; r < runs.size(); ++r)
        std::printf(" %14.2f", static_cast<double>(sums[r]) / static_cast<double>(std::max<std::size_t>(sums[0], 1)));
      std::printf("\n");
      return sums;
    };
    for (const std::string& kind : kinds) row(kind, [&](std::size_t i) { return kindOf(i) == kind; });
    totals = row("whole session", [](std::size_t) { return true; });

    std::printf("\n");
    for (std::size_t r = 1; r < runs.size(); ++r)
      printGoal((runs[r].name + " bytes / " + reference.name + " bytes, same keys").c_str(),
                static_cast<double>(totals[r]) / static_cast<double>(totals[0]), 1.0);
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "ProfileSessionBench: %s\n", error.what());
    return 1;
  }
}
