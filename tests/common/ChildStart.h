// What the test harnesses and the process benchmarks do to start a program
// under test: its argv and environ as pointer arrays built before fork, and a
// clean signal state in the child.
#pragma once

#include <signal.h>

#include <string>
#include <vector>

/// Pointers to `strings`' characters, ending in a null pointer, as execve takes them.
inline std::vector<char*> pointersTo(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

/// In the child after fork: every signal's default disposition and nothing
/// blocked, whatever the test runner set (async-signal-safe calls only).
inline void resetSignalsForExec() {
  struct sigaction plain {};
  plain.sa_handler = SIG_DFL;
  sigemptyset(&plain.sa_mask);
  for (int s = 1; s < NSIG; ++s) ::sigaction(s, &plain, nullptr);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
}
