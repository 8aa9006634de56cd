// What the program's start costs: spawn to the last byte of the first menu in
// a pseudo-terminal, against `true` started the same way, in alternate rounds;
// the peak memory (VmHWM) at the menu, where it goes, and the peak after
// paging a small and a large newsletter to the end.
// Run: StartupBench [demo folder] [--vorq PATH] [--command PATH] [--rounds N] [--large-mib N] [--quick]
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
};

PagingPeak pageThrough(const BenchOptions& options, const std::vector<std::string>& env, long pages) {
  PtyProcess program({options.vorq}, env);
  PagingPeak peak;
  program.settle();
  peak.atMenu = ProcessProbe::statusKiB(program.pid(), "VmHWM").value_or(-1);
  auto start = PtyProcess::Clock::now();
  program.send("1");
  program.settle(std::chrono::milliseconds(30000));
  peak.firstPage = ProcessProbe::statusKiB(program.pid(), "VmHWM").value_or(-1);
  // Each page is waited for before the next key, so no key waits in a queue.
  for (long page = 1; page <= pages; ++page) {
    program.send("\r");
    if (program.settle(std::chrono::milliseconds(30000), std::chrono::milliseconds(0)).ended)
      throw std::runtime_error("the program ended while paging");
  }
  peak.atEnd = ProcessProbe::statusKiB(program.pid(), "VmHWM").value_or(-1);
  peak.seconds = std::chrono::duration<double>(PtyProcess::Clock::now() - start).count();
  peak.pages = pages;
  program.send("7");
  program.finish();
  return peak;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const BenchOptions options = BenchOptions::parse(argc, argv);
    WorkFolder folder(options.demo);
    const std::vector<std::string> env = WorkFolder::environment(options.command);
    const int rounds = options.roundsOr(200);

    std::printf("StartupBench: %s, COMSPEC=%s, %d rounds each, alternating\n", options.vorq.c_str(),
                options.command.c_str(), rounds);
    Samples vorqStart, trueStart, bytes;
    Samples peakKiB, residentKiB;
    pid_t lastPid = -1;
    std::vector<std::pair<long, std::string>> mappings;
    for (int round = -5; round < rounds; ++round) {  // five rounds to warm the caches first
      {
        PtyProcess program({options.vorq}, env);
        PtyProcess::Burst menu = program.settle();
        if (menu.ended) throw std::runtime_error("the program ended before its menu");
        if (round >= 0) {
          vorqStart.add(menu.lastByte - program.startTime());
          bytes.addMicros(static_cast<double>(menu.bytes));
          peakKiB.addMicros(static_cast<double>(ProcessProbe::statusKiB(program.pid(), "VmHWM").value_or(-1)));
          residentKiB.addMicros(static_cast<double>(ProcessProbe::statusKiB(program.pid(), "VmRSS").value_or(-1)));
        }
        if (round == rounds - 1) mappings = residentByMapping(program.pid());
        lastPid = program.pid();
        program.send("7");
        program.finish();
      }
      {
        PtyProcess bare({"/bin/true"}, env);
        bare.finish();
        if (round >= 0) trueStart.add(bare.endTime() - bare.startTime());
      }
    }
    (void)lastPid;

    std::printf("\nspawn -> last byte of the first menu (the menu's %.0f bytes), against spawn -> exit of true:\n",
                bytes.median());
    vorqStart.print("vorq, to the first menu");
    trueStart.print("true, to its exit");
    const double startRatio = vorqStart.median() / trueStart.median();
    std::printf("  ratio of medians %.2f\n", startRatio);

    std::printf("\nmemory at the first menu (KiB, %zu rounds): VmHWM median %.0f, max %.0f; VmRSS median %.0f\n",
                peakKiB.count(), peakKiB.median(), peakKiB.max(), residentKiB.median());
    std::printf("resident KiB by mapping at the menu (last round):\n");
    long shown = 0;
    for (std::size_t i = 0; i < mappings.size(); ++i) {
      if (i < 14) std::printf("  %6ld  %s\n", mappings[i].first, mappings[i].second.c_str());
      shown += mappings[i].first;
    }
    std::printf("  %6ld  in all\n", shown);

    PagingPeak small, large;
    if (!options.quick) {
      std::printf("\npaging DATA5 to its end with key 1, each page awaited before the next key:\n");
      std::ifstream demo("DATA5", std::ios::binary);
      std::string line;
      for (int i = 0; i < 4; ++i) std::getline(demo, line);
      small = pageThrough(options, env, std::stol(line));
      std::printf("  demo DATA5, %ld pages: VmHWM at the menu %ld KiB, first page %ld KiB, end %ld KiB\n", small.pages,
                  small.atMenu, small.firstPage, small.atEnd);
      long pages = writeLargeNewsletter(options.largeMiB);
      large = pageThrough(options, env, pages);
      std::printf(
          "  %d MiB DATA5, %ld pages of 255-byte lines: VmHWM at the menu %ld KiB, first page %ld KiB, end %ld KiB"
          " (%.1f s, %.0f pages/s)\n",
          options.largeMiB, large.pages, large.atMenu, large.firstPage, large.atEnd, large.seconds,
          static_cast<double>(large.pages) / large.seconds);
    }

    std::printf("\n");
    printGoal("start-up to first menu / true started the same way", startRatio, 2.0);
    printGoal("peak memory (VmHWM) at the menu, median", peakKiB.median(), 1024, " KiB");
    if (!options.quick) {
      printGoal("peak memory after paging the large newsletter", static_cast<double>(large.atEnd), 1024, " KiB");
      printGoal("the same, above the demo newsletter's (flat)", static_cast<double>(large.atEnd - small.atEnd), 64,
                " KiB");
    }
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "StartupBench: %s\n", error.what());
    return 1;
  }
}
