// What /proc tells about a running program: whether it waits for a key, how
// often it has slept, its peak memory and its processor time. The benchmarks
// use it to find the moment a screen is complete without guessing a quiet time.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace ProcessProbe {

/// Whether the program's main thread is asleep in poll or ppoll without a
/// time limit while it has no child process: the program waits for a key
/// (the interpreter's wait has a child, the cursor report's wait a limit).
bool waitsForKey(pid_t pid);

/// How many times the main thread has gone to sleep of its own accord; it
/// grows by at least one between two waits for a key.
long voluntarySwitches(pid_t pid);

/// A "Vm..." figure of /proc/pid/status in KiB (VmHWM, VmRSS, ...); nothing
/// when the process is gone.
std::optional<long> statusKiB(pid_t pid, const std::string& field);

/// The resident size in KiB as the page tables have it now (smaps_rollup's
/// Rss); exact, where VmRSS and VmHWM are sums of per-processor counters that
/// may lag by many pages on a machine with many processors.
std::optional<long> residentKiB(pid_t pid);

/// Processor time used so far by all threads of the process (schedstat).
std::chrono::nanoseconds cpuTime(pid_t pid);

/// The children of this process's calling thread.
std::vector<pid_t> ownChildren();

/// The line of /proc/pid/syscall, for messages.
std::string syscallLine(pid_t pid);

}  // namespace ProcessProbe
