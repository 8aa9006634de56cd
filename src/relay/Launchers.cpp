// Starting launchers with posix_spawn (no copy of the relay's memory), their
// signals back to the defaults and no descriptor of the relay's but the two
// pipes; ending them in steps so that a hung-up caller's application is
// still collected.
#include "relay/Launchers.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "relay/RelayRefusal.h"

namespace {

// How long a hung-up launcher may take before SIGTERM, then before SIGKILL:
// it collects the application after vorq has ended.
constexpr std::chrono::seconds termAfter{10};
constexpr std::chrono::seconds killAfter{30};

void closeBoth(int fds[2]) {
  ::close(fds[0]);
  ::close(fds[1]);
}

}  // namespace

Launchers::Launchers(boost::asio::io_context& io, std::vector<std::string> command)
    : io_(io), command_(std::move(command)) {}

Launchers::Started Launchers::start(const std::vector<std::string>& environment, std::function<void()> ended) {
  int input[2];
  int output[2];
  if (::pipe2(input, O_CLOEXEC) != 0) throw RelayRefusal("cannot make a pipe: " + std::string(std::strerror(errno)));
  if (::pipe2(output, O_CLOEXEC) != 0) {
    closeBoth(input);
    throw RelayRefusal("cannot make a pipe: " + std::string(std::strerror(errno)));
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input[0], 0);
  posix_spawn_file_actions_adddup2(&actions, output[1], 1);
  // Sockets of other callers must never reach a launcher: whatever the relay
  // holds past standard error is closed, close-on-exec or not.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int signal : {SIGPIPE, SIGHUP, SIGINT, SIGTERM, SIGCHLD}) sigaddset(&defaults, signal);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::vector<char*> argv;
  for (const auto& argument : command_) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const auto& variable : environment) envp.push_back(const_cast<char*>(variable.c_str()));
  envp.push_back(nullptr);

  pid_t pid = -1;
  int failed = ::posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  ::close(input[0]);
  ::close(output[1]);
  if (failed != 0) {
    ::close(input[1]);
    ::close(output[0]);
    throw RelayRefusal("cannot run " + command_.front() + ": " + std::strerror(failed));
  }
  for (int fd : {input[1], output[0]}) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  running_[pid] = Running{std::move(ended), nullptr};
  return {pid, input[1], output[0]};
}

void Launchers::hangUp(pid_t pid) {
  auto found = running_.find(pid);
  if (found == running_.end() || found->second.later) return;
  ::kill(pid, SIGHUP);
  escalate(pid, 0);
}

void Launchers::hangUpAll() {
  std::vector<pid_t> pids;
  for (const auto& [pid, running] : running_) pids.push_back(pid);
  for (pid_t pid : pids) hangUp(pid);
}

void Launchers::escalate(pid_t pid, int step) {
  auto found = running_.find(pid);
  if (found == running_.end()) return;
  auto& timer = found->second.later;
  if (!timer) timer = std::make_unique<boost::asio::steady_timer>(io_);
  timer->expires_after(step == 0 ? termAfter : killAfter);
  timer->async_wait([this, pid, step](const boost::system::error_code& error) {
    if (error || running_.find(pid) == running_.end()) return;
    ::kill(pid, step == 0 ? SIGTERM : SIGKILL);
    if (step == 0) escalate(pid, 1);
  });
}

void Launchers::reap() {
  for (;;) {
    int status = 0;
    pid_t pid = ::waitpid(-1, &status, WNOHANG);
    if (pid <= 0) return;
    auto found = running_.find(pid);
    if (found == running_.end()) continue;
    auto ended = std::move(found->second.ended);
    if (found->second.later) found->second.later->cancel();
    running_.erase(found);
    if (ended) ended();
  }
}
