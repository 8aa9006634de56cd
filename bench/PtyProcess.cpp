// A program in a pseudo-terminal, its output read raw and stamped with the
// time of each read.
#include "PtyProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "ChildStart.h"
#include "ProcessProbe.h"

namespace {

constexpr std::string_view positionRequest = "\x1b[6n";
constexpr std::string_view positionAnswer = "\x1b[1;1R";  // a fresh terminal's cursor

[[noreturn]] void fail(const std::string& what) { throw std::runtime_error(what + ": " + std::strerror(errno)); }

}  // namespace

PtyProcess::PtyProcess(const std::vector<std::string>& argv, const std::vector<std::string>& environment) {
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  int slave = -1;
  if (::openpty(&master_, &slave, nullptr, nullptr, &size) < 0) fail("openpty");
  // Everything the child needs is built before the fork.
  std::vector<std::string> args = argv, entries = environment;
  std::vector<char*> argp = pointersTo(args), envp = pointersTo(entries);

  // Taken before the fork, so that times measured from it include the cost of starting the
  // process.
  started_ = Clock::now();
  pid_ = ::fork();
  if (pid_ < 0) fail("fork");
  if (pid_ == 0) {
    ::close(master_);
    // Makes the child a session leader with the slave as its controlling terminal and standard
    // streams. Exit code 126 marks a failure here, 127 one of execve.
    if (::login_tty(slave) < 0) _exit(126);
    ::execve(argp[0], argp.data(), envp.data());
    _exit(127);
  }
  ::close(slave);
  ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
}

PtyProcess::~PtyProcess() {
  // Once the exit code is known the pid has been collected and may belong to another process, so
  // it must not be signalled. The blocking wait after the kill leaves no zombie.
  if (pid_ > 0 && !exitCode_) {
    ::kill(pid_, SIGKILL);
    reaped(true);
  }
  if (master_ >= 0) ::close(master_);
}

PtyProcess::Clock::time_point PtyProcess::send(std::string_view bytes) {
  // Must come before the write: a quick program could handle the key and sleep again before a
  // later reading, and settle() would then wait for a sleep already counted.
  switchesAtSend_ = ProcessProbe::voluntarySwitches(pid_);
  Clock::time_point at = Clock::now();
  while (!bytes.empty()) {
    ssize_t n = ::write(master_, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      pollfd p{master_, POLLOUT, 0};
      ::poll(&p, 1, 10);
    } else {
      fail("write to the terminal");
    }
  }
  return at;
}

PtyProcess::Burst PtyProcess::settle(std::chrono::milliseconds deadline, std::chrono::milliseconds quiet) {
  Burst burst;
  burst.lastByte = Clock::now();
  const Clock::time_point until = burst.lastByte + deadline;
  for (;;) {
    pollfd p{master_, POLLIN, 0};
    if (::poll(&p, 1, 1) > 0) {
      if (readAvailable(burst)) continue;
      reaped(true);
      burst.ended = true;
      return burst;
    }
    // The program can end with output still in the terminal, so that is drained until the read
    // fails or nothing comes for 5 ms.
    if (reaped(false)) {
      while (readAvailable(burst)) {
        pollfd q{master_, POLLIN, 0};
        if (::poll(&q, 1, 5) == 0) break;
      }
      burst.ended = true;
      return burst;
    }
    // Being asleep is not enough: just after send() the program may still be in the wait that the
    // key is about to end. A count above the one noted there proves a new sleep. Before the first
    // send the mark is -1, so any count read will do.
    if (ProcessProbe::waitsForKey(pid_) && ProcessProbe::voluntarySwitches(pid_) > switchesAtSend_) {
      // What it wrote before it went to sleep may still be on its way through
      // the terminal's buffers.
      pollfd q{master_, POLLIN, 0};
      if (::poll(&q, 1, static_cast<int>(quiet.count())) == 0) return burst;
      continue;
    }
    if (Clock::now() > until)
      throw std::runtime_error("the program neither waits for a key nor ends (" + ProcessProbe::syscallLine(pid_) +
                               ")");
  }
}

int PtyProcess::finish(std::chrono::milliseconds deadline) {
  Burst burst;
  const Clock::time_point until = Clock::now() + deadline;
  // If settle() has already collected the program, the loop is skipped and the stored code is
  // returned.
  while (!exitCode_) {
    pollfd p{master_, POLLIN, 0};
    if (::poll(&p, 1, 1) > 0 && !readAvailable(burst)) {
      reaped(true);
      break;
    }
    if (reaped(false)) break;
    if (Clock::now() > until) throw std::runtime_error("the program does not end");
  }
  return *exitCode_;
}

// Reads until the non-blocking master has nothing left, which is why EAGAIN counts as success.
// Each read moves lastByte, so it ends as the time of the last one that brought data.
bool PtyProcess::readAvailable(Burst& burst) {
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(master_, buffer, sizeof buffer);
    if (n > 0) {
      burst.lastByte = Clock::now();
      std::string_view bytes(buffer, static_cast<std::size_t>(n));
      burst.bytes += bytes.size();
      if (keepOutput_) output_.append(bytes);
      answerRequests(bytes);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return true;
    return false;  // EIO: no process holds the terminal side any more
  }
}

void PtyProcess::answerRequests(std::string_view bytes) {
  // Joining the kept tail finds a request split over reads: "ESC [ 6" kept from one and "n" from
  // the next make one match.
  std::string seen = tail_;
  seen.append(bytes);
  for (std::size_t at = seen.find(positionRequest); at != std::string::npos;
       at = seen.find(positionRequest, at + positionRequest.size())) {
    ssize_t ignored = ::write(master_, positionAnswer.data(), positionAnswer.size());
    (void)ignored;
  }
  // Fewer bytes than a request, so that none is answered twice.
  std::size_t keep = std::min(seen.size(), positionRequest.size() - 1);
  tail_ = seen.substr(seen.size() - keep);
}

bool PtyProcess::reaped(bool block) {
  // waitpid can collect a child only once, so later calls rely on the stored code.
  if (exitCode_) return true;
  int status = 0;
  pid_t done;
  while ((done = ::waitpid(pid_, &status, block ? 0 : WNOHANG)) < 0 && errno == EINTR) {}
  // With WNOHANG, waitpid returns 0 while the program still runs.
  if (done != pid_) return false;
  ended_ = Clock::now();
  // A death by signal is reported as shells do: SIGKILL, number 9, gives 137.
  exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return true;
}
