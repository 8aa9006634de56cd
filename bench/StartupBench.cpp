// What the program's start costs: spawn to the last byte of the first menu in
// a pseudo-terminal, against `true` started the same way, in alternate rounds;
// the peak memory (VmHWM) at the menu and where it goes; and, paging a small
// and a large newsletter to the end, VmHWM and the resident size at each page.
// Run: StartupBench [demo folder] [--vorq PATH] [--command PATH] [--rounds N] [--large-mib N] [--quick]
//                   [--also VORQ[:COMMAND]]... (other builds, started in the same rounds)
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "BenchOptions.h"
#include "ProcessProbe.h"
#include "PtyProcess.h"
#include "Samples.h"
#include "WorkFolder.h"

namespace {

constexpr int linesPerPage = 15;
constexpr std::size_t longestLine = 255;  // a longer line is read as two

/// Resident KiB per mapping at this moment (/proc/pid/smaps), largest first.
std::vector<std::pair<long, std::string>> residentByMapping(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/smaps");
  std::map<std::string, long> sizes;
  std::string line, name;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string first;
    fields >> first;
    if (first.find('-') != std::string::npos && first.back() != ':') {
      // "start-end perms offset dev inode [path]"
      std::string perms, offset, dev, inode, path;
      fields >> perms >> offset >> dev >> inode;
      std::getline(fields, path);
      path.erase(0, path.find_first_not_of(' '));
      name = (path.empty() ? "[anonymous]" : path) + " " + perms;
    } else if (first == "Rss:") {
      long kib = 0;
      fields >> kib;
      sizes[name] += kib;
    }
  }
  std::vector<std::pair<long, std::string>> sorted;
  for (const auto& [n, kib] : sizes)
    if (kib > 0) sorted.emplace_back(kib, n);
  std::sort(sorted.rbegin(), sorted.rend());
  return sorted;
}

/// Writes DATA5 as a newsletter of about `mib` MiB: lines of 255 bytes, as
/// many whole pages as fit. Returns the page count.
long writeLargeNewsletter(int mib) {
  const std::size_t target = static_cast<std::size_t>(mib) << 20;
  const std::size_t lineBytes = longestLine + 2;
  const long pages = static_cast<long>(target / (lineBytes * linesPerPage));
  int fd = ::open("DATA5", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throw std::runtime_error("cannot write DATA5");
  std::string chunk = "Bench Author\r\nThe Large Issue\r\nnot shown\r\n" + std::to_string(pages) + "\r\n";
  for (long line = 0; line < pages * linesPerPage; ++line) {
    char head[32];
    int n = std::snprintf(head, sizeof head, "Line %09ld ", line + 1);
    std::string text(head, static_cast<std::size_t>(n));
    text.resize(longestLine, static_cast<char>('a' + line % 26));
    chunk += text + "\r\n";
    if (chunk.size() >= (1u << 20) || line + 1 == pages * linesPerPage) {
      if (::write(fd, chunk.data(), chunk.size()) != static_cast<ssize_t>(chunk.size()))
        throw std::runtime_error("cannot write DATA5");
      chunk.clear();
    }
  }
  ::close(fd);
  return pages;
}

/// The peak memory after the program has shown every page of DATA5 (key 1)
/// and is back at the menu: VmHWM at the menu before, after the first page, at the end.
struct PagingPeak {
  long atMenu = 0, firstPage = 0, atEnd = 0;
  long pages = 0;
  double seconds = 0;
  /// The mappings whose resident size changed by 8 KiB or more from the menu to the end.
  std::vector<std::pair<long, std::string>> grown;
  /// The pages after which VmHWM rose, with the new figure.
  std::vector<std::pair<long, long>> rises;
  /// The largest exact resident size seen at a page (smaps_rollup), and VmRSS then.
  long largestResident = 0, statusThen = 0;
  /// The exact resident size once the first page shows.
  long firstPageResident = 0;
};

PagingPeak pageThrough(const BenchOptions& options, const std::vector<std::string>& env, long pages) {
  PtyProcess program({options.vorq}, env);
  PagingPeak peak;
  program.settle();
  peak.atMenu = ProcessProbe::statusKiB(program.pid(), "VmHWM").value_or(-1);
  const auto before = residentByMapping(program.pid());
  auto start = PtyProcess::Clock::now();
  program.send("1");
  program.settle(std::chrono::milliseconds(30000));
  peak.firstPage = ProcessProbe::statusKiB(program.pid(), "VmHWM").value_or(-1);
  peak.firstPageResident = ProcessProbe::residentKiB(program.pid()).value_or(-1);
  // Each page is waited for before the next key, so no key waits in a queue.
  for (long page = 1; page <= pages; ++page) {
    program.send("\r");
    if (program.settle(std::chrono::milliseconds(30000), std::chrono::milliseconds(0)).ended)
      throw std::runtime_error("the program ended while paging");
    long now = ProcessProbe::statusKiB(program.pid(), "VmHWM").value_or(-1);
    if (now > (peak.rises.empty() ? peak.firstPage : peak.rises.back().second)) peak.rises.emplace_back(page, now);
    long resident = ProcessProbe::residentKiB(program.pid()).value_or(-1);
    if (resident > peak.largestResident) {
      peak.largestResident = resident;
      peak.statusThen = ProcessProbe::statusKiB(program.pid(), "VmRSS").value_or(-1);
    }
  }
  peak.atEnd = ProcessProbe::statusKiB(program.pid(), "VmHWM").value_or(-1);
  std::map<std::string, long> change;
  for (const auto& [kib, name] : residentByMapping(program.pid())) change[name] += kib;
  for (const auto& [kib, name] : before) change[name] -= kib;
  for (const auto& [name, kib] : change)
    if (kib >= 8 || kib <= -8) peak.grown.emplace_back(kib, name);
  peak.seconds = std::chrono::duration<double>(PtyProcess::Clock::now() - start).count();
  peak.pages = pages;
  program.send("7");
  program.finish();
  return peak;
}

/// One build of the two programs, and what its starts measured.
struct Variant {
  std::string vorq, command;
  std::vector<std::string> env;
  Samples start, bytes, peakKiB, residentKiB, exactKiB;
  std::vector<std::pair<long, std::string>> mappings;
};

/// One start to the first menu, then key 7; the figures go to `v` when `keep`.
void startOnce(Variant& v, bool keep, bool lastRound) {
  PtyProcess program({v.vorq}, v.env);
  PtyProcess::Burst menu = program.settle();
  if (menu.ended) throw std::runtime_error(v.vorq + " ended before its menu");
  if (keep) {
    v.start.add(menu.lastByte - program.startTime());
    v.bytes.addMicros(static_cast<double>(menu.bytes));
    v.peakKiB.addMicros(static_cast<double>(ProcessProbe::statusKiB(program.pid(), "VmHWM").value_or(-1)));
    v.residentKiB.addMicros(static_cast<double>(ProcessProbe::statusKiB(program.pid(), "VmRSS").value_or(-1)));
    v.exactKiB.addMicros(static_cast<double>(ProcessProbe::residentKiB(program.pid()).value_or(-1)));
  }
  if (lastRound) v.mappings = residentByMapping(program.pid());
  program.send("7");
  program.finish();
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const BenchOptions options = BenchOptions::parse(argc, argv);
    WorkFolder folder(options.demo);
    const std::vector<std::string> env = WorkFolder::environment(options.command);
    const int rounds = options.roundsOr(200);

    std::vector<Variant> variants{{options.vorq, options.command, env, {}, {}, {}, {}, {}, {}}};
    for (const std::string& also : options.also) {
      std::size_t colon = also.find(':');
      std::string command = colon == std::string::npos ? options.command : also.substr(colon + 1);
      variants.push_back({also.substr(0, colon), command, WorkFolder::environment(command), {}, {}, {}, {}, {}, {}});
    }
    printLoad();
    std::printf("StartupBench: %d rounds, each starting every build in turn and then true\n", rounds);
    Samples trueStart;
    for (int round = -5; round < rounds; ++round) {  // five rounds to warm the caches first
      for (Variant& v : variants) startOnce(v, round >= 0, round == rounds - 1);
      PtyProcess bare({"/bin/true"}, env);
      bare.finish();
      if (round >= 0) trueStart.add(bare.endTime() - bare.startTime());
    }

    std::printf("\nspawn -> last byte of the first menu, against spawn -> exit of true started the same way:\n");
    trueStart.print("true, to its exit");
    for (std::size_t i = 0; i < variants.size(); ++i) {
      const Variant& v = variants[i];
      std::printf("\n[%zu] %s, COMSPEC=%s (the menu's %.0f bytes)\n", i, v.vorq.c_str(), v.command.c_str(),
                  v.bytes.median());
      v.start.print("to the first menu");
      std::printf("  start-up / true %.2f\n", v.start.median() / trueStart.median());
      std::printf(
          "  at the menu: VmHWM median %.0f KiB, max %.0f; VmRSS median %.0f KiB; smaps_rollup Rss median %.0f KiB\n",
          v.peakKiB.median(), v.peakKiB.max(), v.residentKiB.median(), v.exactKiB.median());
      std::printf("  resident KiB by mapping at the menu (last round):\n");
      long all = 0;
      for (std::size_t m = 0; m < v.mappings.size(); ++m) {
        if (m < 12) std::printf("    %6ld  %s\n", v.mappings[m].first, v.mappings[m].second.c_str());
        all += v.mappings[m].first;
      }
      std::printf("    %6ld  in all\n", all);
    }
    const Variant& main = variants.front();
    const double startRatio = main.start.median() / trueStart.median();

    PagingPeak small, large;
    auto report = [](const std::string& what, const PagingPeak& p) {
      std::printf("  %s, %ld pages (%.1f s, %.0f pages/s):\n", what.c_str(), p.pages, p.seconds,
                  static_cast<double>(p.pages) / p.seconds);
      std::printf("    VmHWM at the menu %ld KiB, after the first page %ld KiB, at the end %ld KiB; rose after page",
                  p.atMenu, p.firstPage, p.atEnd);
      for (std::size_t i = 0; i < p.rises.size() && i < 8; ++i)
        std::printf(" %ld (%ld)", p.rises[i].first, p.rises[i].second);
      std::printf("%s\n", p.rises.size() > 8 ? " ..." : p.rises.empty() ? " never" : "");
      std::printf(
          "    resident size (smaps_rollup) at the first page %ld KiB, largest at a page %ld KiB (VmRSS then %ld)\n",
          p.firstPageResident, p.largestResident, p.statusThen);
      for (const auto& [kib, name] : p.grown)
        std::printf("    %+6ld KiB resident from the menu to the end: %s\n", kib, name.c_str());
    };
    if (!options.quick) {
      std::printf("\npaging DATA5 to its end with key 1, each page awaited before the next key ([0]):\n");
      std::ifstream demo("DATA5", std::ios::binary);
      std::string line;
      for (int i = 0; i < 4; ++i) std::getline(demo, line);
      small = pageThrough(options, env, std::stol(line));
      report("the demo's DATA5", small);
      long pages = writeLargeNewsletter(options.largeMiB);
      large = pageThrough(options, env, pages);
      report(std::to_string(options.largeMiB) + " MiB DATA5 of 255-byte lines", large);
    }

    std::printf("\ngoals, for [0]:\n");
    printGoal("start-up to first menu / true started the same way", startRatio, 2.0);
    printGoal("peak memory (VmHWM) at the menu, median", main.peakKiB.median(), 1024, " KiB");
    if (!options.quick) {
      // VmHWM steps up by 128 KiB now and then while the resident size stays
      // the same (bench/README.md): the goals take the resident size itself.
      printGoal("largest resident size paging the large newsletter", static_cast<double>(large.largestResident), 1024,
                " KiB");
      printGoal("the same, above its size at the first page (flat)",
                static_cast<double>(large.largestResident - large.firstPageResident), 64, " KiB");
    }
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "StartupBench: %s\n", error.what());
    return 1;
  }
}
