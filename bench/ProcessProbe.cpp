// What /proc tells about a running program.
#include "ProcessProbe.h"

#include <dirent.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace {

// A file that cannot be opened gives an empty string, just as an empty file does.
std::string firstLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

// The main thread's id equals the process id, so the pid stands in both places.
std::string taskPath(pid_t pid, const char* file) {
  return "/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/" + file;
}

}  // namespace

namespace ProcessProbe {

bool waitsForKey(pid_t pid) {
  // "nr arg1 arg2 ..." while asleep in a call, "running" otherwise.
  std::istringstream fields(firstLine(taskPath(pid, "syscall")));
  long number = -1;
  std::string arg1, arg2, arg3;
  // Extraction fails on "running" and on the empty line of a process that has gone. A thread
  // blocked outside a system call shows -1 and two addresses, so the fourth field is missing there
  // too.
  if (!(fields >> number >> arg1 >> arg2 >> arg3)) return false;
  unsigned long limit = std::stoul(arg3, nullptr, 16);
  bool unlimited = false;
#ifdef SYS_poll
  // The timeout is an int that may sit in a wider register; the mask lets -1 match whatever the
  // upper half holds.
  if (number == SYS_poll) unlimited = (limit & 0xFFFFFFFFu) == 0xFFFFFFFFu;  // timeout -1
#endif
  if (number == SYS_ppoll) unlimited = limit == 0;  // no timespec
  if (!unlimited) return false;
  return firstLine(taskPath(pid, "children")).empty();
}

long voluntarySwitches(pid_t pid) {
  std::ifstream in(taskPath(pid, "status"));
  std::string line;
  const std::string key = "voluntary_ctxt_switches:";
  while (std::getline(in, line))
    if (line.starts_with(key)) return std::stol(line.substr(key.size()));
  // Below any real count, so a caller comparing with "greater than" never takes it for progress.
  return -1;
}

std::optional<long> statusKiB(pid_t pid, const std::string& field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  // The colon stops a name from matching a longer one. stol skips the blanks and stops at the
  // unit: "VmHWM:   1234 kB" gives 1234.
  while (std::getline(in, line))
    if (line.starts_with(field + ":")) return std::stol(line.substr(field.size() + 1));
  return std::nullopt;
}

std::optional<long> residentKiB(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
  std::string line;
  while (std::getline(in, line))
    if (line.starts_with("Rss:")) return std::stol(line.substr(4));
  return std::nullopt;
}

std::chrono::nanoseconds cpuTime(pid_t pid) {
  std::chrono::nanoseconds total{0};
  std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  DIR* dir = ::opendir(tasks.c_str());
  if (dir == nullptr) return total;
  while (dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    // The first number is the time spent on the processor, in nanoseconds. A thread that ends
    // after readdir listed it leaves an empty line and adds nothing.
    std::istringstream fields(firstLine(tasks + "/" + entry->d_name + "/schedstat"));
    long long ran = 0;
    if (fields >> ran) total += std::chrono::nanoseconds(ran);
  }
  ::closedir(dir);
  return total;
}

std::vector<pid_t> ownChildren() {
  std::istringstream fields(firstLine("/proc/self/task/" + std::to_string(::gettid()) + "/children"));
  std::vector<pid_t> children;
  for (pid_t child; fields >> child;) children.push_back(child);
  return children;
}

std::string syscallLine(pid_t pid) { return firstLine(taskPath(pid, "syscall")); }

}  // namespace ProcessProbe
