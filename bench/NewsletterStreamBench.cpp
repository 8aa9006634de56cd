// What a newsletter costs to open against its size: the header and the first
// page (15 lines) of a small and of a large file, warm and with the file's
// pages dropped from the cache first, and the peak memory of a process that
// reads the header, the first page and then every line to the end.
// Run: NewsletterStreamBench [large size in MiB, default 100]
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "files/FileTable.h"
#include "files/NumberSyntax.h"
#include "system/ServiceError.h"

namespace {

using Clock = std::chrono::steady_clock;

/// Writes a newsletter of about `bytes` bytes: a header of four lines, then
/// numbered page lines, written in chunks so that the writer stays small.
void writeNewsletter(const std::string& name, std::size_t bytes) {
  int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) throw std::runtime_error("cannot create " + name);
  std::string chunk = "Bench Author\r\nStreaming Test\r\nnothing\r\n100000000\r\n";
  std::size_t written = 0;
  for (unsigned line = 1; written < bytes; ++line) {
    char text[96];
    int length = std::snprintf(text, sizeof text, "Line %09u of a newsletter that goes on and on and on.\r\n", line);
    chunk.append(text, static_cast<std::size_t>(length));
    if (chunk.size() >= 65536 || written + chunk.size() >= bytes) {
      if (::write(fd, chunk.data(), chunk.size()) != static_cast<ssize_t>(chunk.size())) {
        throw std::runtime_error("cannot write " + name);
      }
      written += chunk.size();
      chunk.clear();
    }
  }
  ::fsync(fd);
  ::close(fd);
}

/// Drops the file's pages from the page cache, so that the next read goes to the disk.
void dropFromCache(const std::string& name) {
  int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("cannot open " + name);
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  ::close(fd);
}

/// What the page viewer does before it draws the first page.
std::size_t readHeaderAndFirstPage(FileTable& files, const std::string& name) {
  files.openFile(5, name, FileMode::input);
  std::size_t bytes = files.readField(5).size() + files.readField(5).size() + files.readField(5).size();
  float pageCount = toSingle(files.readNumber(5));
  if (pageCount < 1) throw std::runtime_error("no page in " + name);
  for (int line = 0; line < 15; ++line) bytes += files.readLine(5).size();
  return bytes;
}

/// The median time in microseconds of opening `name` and reading its header and first page.
double firstPageMicros(const std::string& name, int rounds, bool cold) {
  FileTable files;
  std::vector<double> samples;
  std::size_t checksum = 0;
  for (int round = 0; round < rounds; ++round) {
    if (cold) dropFromCache(name);
    auto start = Clock::now();
    checksum += readHeaderAndFirstPage(files, name);
    files.closeAll();
    samples.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  if (checksum == 0) throw std::runtime_error("nothing read");
  std::nth_element(samples.begin(), samples.begin() + rounds / 2, samples.end());
  return samples[static_cast<std::size_t>(rounds / 2)];
}

struct StreamRun {
  long peakKiB;          ///< the reading process's maximum resident set
  double seconds;        ///< from the start of the process to its end
  double kernelSeconds;  ///< of which the process spent in the kernel
  double userSeconds;    ///< and in the program
};

double secondsOf(const timeval& time) {
  return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

/// Runs the reading in a process of its own: header, first page, then (when
/// `toTheEnd`) every further line until the data ends.
StreamRun readInChild(const std::string& name, bool toTheEnd) {
  auto start = Clock::now();
  pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    try {
      FileTable files;
      readHeaderAndFirstPage(files, name);
      try {
        while (toTheEnd) files.readLine(5);
      } catch (const ServiceError& error) {
        if (error.number != 62) ::_exit(2);
      }
    } catch (...) {
      ::_exit(3);
    }
    ::_exit(0);
  }
  int status = 0;
  rusage usage{};
  if (::wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw std::runtime_error("the reading process failed on " + name);
  }
  return {usage.ru_maxrss, std::chrono::duration<double>(Clock::now() - start).count(), secondsOf(usage.ru_stime),
          secondsOf(usage.ru_utime)};
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t largeMiB = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 100;
  std::string pattern = (std::filesystem::temp_directory_path() / "vorq-stream-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) return 1;
  std::filesystem::path folder = pattern;
  auto previous = std::filesystem::current_path();
  // File names are upper-cased, so the files are named relative to their folder.
  std::filesystem::current_path(folder);
  try {
    struct Size {
      const char* name;
      std::size_t bytes;
    } const sizes[] = {{"SMALL", 4096}, {"LARGE", largeMiB << 20}};
    for (const Size& size : sizes) writeNewsletter(size.name, size.bytes);

    double warm[2], cold[2];
    StreamRun firstPage[2], whole[2];
    for (int i = 0; i < 2; ++i) {
      warm[i] = firstPageMicros(sizes[i].name, 20000, false);
      cold[i] = firstPageMicros(sizes[i].name, 500, true);
      firstPage[i] = readInChild(sizes[i].name, false);
      whole[i] = readInChild(sizes[i].name, true);
    }

    std::printf("%-6s %12s %16s %16s %20s %18s %14s\n", "file", "bytes", "first page warm", "first page cold",
                "peak RSS first page", "peak RSS all lines", "all lines");
    for (int i = 0; i < 2; ++i) {
      std::printf("%-6s %12zu %13.2f us %13.2f us %16ld KiB %14ld KiB %11.3f s\n", sizes[i].name, sizes[i].bytes,
                  warm[i], cold[i], firstPage[i].peakKiB, whole[i].peakKiB, whole[i].seconds);
    }
    std::printf("large/small: first page warm %.2f, cold %.2f; peak RSS first page %.3f, all lines %.3f\n",
                warm[1] / warm[0], cold[1] / cold[0],
                static_cast<double>(firstPage[1].peakKiB) / static_cast<double>(firstPage[0].peakKiB),
                static_cast<double>(whole[1].peakKiB) / static_cast<double>(whole[0].peakKiB));
    std::printf("reading every line of LARGE: %.1f MiB/s, %.3f s in the program, %.3f s in the kernel\n",
                static_cast<double>(sizes[1].bytes) / (1 << 20) / whole[1].seconds, whole[1].userSeconds,
                whole[1].kernelSeconds);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "NewsletterStreamBench: %s\n", error.what());
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(folder);
    return 1;
  }
  std::filesystem::current_path(previous);
  std::filesystem::remove_all(folder);
  return 0;
}
