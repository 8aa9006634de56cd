// Test helper shared by the unit and end-to-end tests: waiting, within a
// generous deadline, for a process of a test to be gone.
#pragma once

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

/// Whether process `pid` ends within `deadline`: it may be dying still, or be
/// a zombie that nobody of ours will reap, which counts as ended.
inline bool processEnds(int pid, std::chrono::steady_clock::duration deadline = std::chrono::seconds(20)) {
  auto until = std::chrono::steady_clock::now() + deadline;
  for (;;) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    std::size_t nameEnd = line.rfind(')');
    if (nameEnd != std::string::npos && nameEnd + 2 < line.size() && line[nameEnd + 2] == 'Z') return true;
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}
