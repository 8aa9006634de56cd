// A program behind a link that holds its bytes back in both directions.
#include "DelayedLink.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "ChildStart.h"
#include "ProcessProbe.h"

namespace {

constexpr std::string_view positionRequest = "\x1b[6n";
constexpr std::string_view positionAnswer = "\x1b[1;1R";  // a fresh terminal's cursor

[[noreturn]] void fail(const std::string& what) { throw std::runtime_error(what + ": " + std::strerror(errno)); }

// Keeps the flags already set and adds O_NONBLOCK: relayOnce reads until EAGAIN, and a blocking
// descriptor would stall it there.
void nonBlocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

}  // namespace

DelayedLink::DelayedLink(const std::vector<std::string>& argv, const std::vector<std::string>& environment, Kind kind,
                         std::chrono::microseconds oneWay)
    : kind_(kind), oneWay_(oneWay) {
  // Copies, since execve wants pointers to writable strings; they are built before the fork, so
  // the child is left with little more than system calls.
  std::vector<std::string> args = argv, entries = environment;
  std::vector<char*> argp = pointersTo(args), envp = pointersTo(entries);

  int childIn = -1, childOut = -1, slave = -1;
  if (kind == Kind::stdio) {
    int in[2], out[2];
    // Without O_CLOEXEC the program would inherit the write end of its own stdin and never see it
    // close; the copies dup2 makes on 0 and 1 lose the flag and survive the exec.
    if (::pipe2(in, O_CLOEXEC) < 0 || ::pipe2(out, O_CLOEXEC) < 0) fail("pipe");
    childIn = in[0];
    toProgram_ = in[1];
    fromProgram_ = out[0];
    childOut = out[1];
  } else {
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    int master = -1;
    if (::openpty(&master, &slave, nullptr, nullptr, &size) < 0) fail("openpty");
    toProgram_ = fromProgram_ = master;
  }

  started_ = Clock::now();
  pid_ = ::fork();
  if (pid_ < 0) fail("fork");
  if (pid_ == 0) {
    ::signal(SIGPIPE, SIG_DFL);  // the benchmark ignores it; the program must not inherit that
    if (kind == Kind::stdio) {
      ::setsid();
      int null = ::open("/dev/null", O_WRONLY);
      if (::dup2(childIn, 0) < 0 || ::dup2(childOut, 1) < 0 || ::dup2(null, 2) < 0) _exit(126);
    } else {
      ::close(toProgram_);
      // Makes the slave the controlling terminal of a new session, which is why closing the master
      // later hangs the program up.
      if (::login_tty(slave) < 0) _exit(126);
    }
    ::execve(argp[0], argp.data(), envp.data());
    // _exit, not exit: the child must not flush stdio buffers or run exit handlers copied from the
    // benchmark.
    _exit(127);
  }
  // While this process kept its copy of the program's end open, reading would never report the end
  // and drained_ would stay false.
  if (kind == Kind::stdio) {
    ::close(childIn);
    ::close(childOut);
    nonBlocking(toProgram_);
    nonBlocking(fromProgram_);
  } else {
    ::close(slave);
    nonBlocking(toProgram_);
  }
}

DelayedLink::~DelayedLink() {
  if (toProgram_ >= 0) ::close(toProgram_);
  // On a pseudo-terminal both members hold the same descriptor, which must be closed once.
  if (fromProgram_ >= 0 && fromProgram_ != toProgram_) ::close(fromProgram_);
  // A hang-up ends the program at once; a program that stays is killed.
  for (int i = 0; i < 200 && !reaped(false); ++i) ::usleep(10000);
  // Reached after at most 200 sleeps of 10 ms, about 2 s.
  if (!reaped(false)) {
    ::kill(pid_, SIGKILL);
    reaped(true);
  }
}

void DelayedLink::send(std::string_view bytes) {
  // Counted before the key leaves, so that relayUntilSettled can tell a program still asleep from
  // before the key from one that woke and slept again.
  switchesAtSend_ = ProcessProbe::voluntarySwitches(pid_);
  // Every entry gets the same delay, so the queue stays ordered by due time and relayOnce need
  // only look at its front.
  up_.emplace_back(Clock::now() + oneWay_, std::string(bytes));
}

void DelayedLink::deliver(std::string_view bytes) {
  // Steps back three bytes, one less than the question: with 10 bytes held that end in ESC [ 6,
  // the search starts at 7 and finds the question once "n" arrives. One already counted has four
  // bytes and cannot match again.
  const std::size_t from = received_.size() >= positionRequest.size() - 1
                               ? received_.size() - (positionRequest.size() - 1)
                               : 0;  // a question cut in two
  received_.append(bytes);
  for (std::size_t at = received_.find(positionRequest, from); at != std::string::npos;
       at = received_.find(positionRequest, at + positionRequest.size())) {
    ++questions_;
    if (kind_ == Kind::ttyAnswering) up_.emplace_back(Clock::now() + oneWay_, std::string(positionAnswer));
  }
}

void DelayedLink::relayOnce(Clock::time_point until) {
  // Sleeps until the earliest of `until` and the two queue fronts; an overdue front gives a wait
  // of zero.
  Clock::time_point next = until;
  if (!down_.empty()) next = std::min(next, down_.front().first);
  if (!up_.empty()) next = std::min(next, up_.front().first);
  auto wait = std::max(next - Clock::now(), Clock::duration::zero());
  auto seconds = std::chrono::duration_cast<std::chrono::seconds>(wait);
  timespec limit{static_cast<time_t>(seconds.count()),
                 static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(wait - seconds).count())};
  // A closed descriptor reports a hang-up at once, so polling it would spin instead of waiting.
  if (drained_) {
    ::nanosleep(&limit, nullptr);
  } else {
    pollfd p{fromProgram_, POLLIN, 0};
    if (::ppoll(&p, 1, &limit, nullptr) > 0) {
      char buffer[65536];
      for (;;) {
        ssize_t n = ::read(fromProgram_, buffer, sizeof buffer);
        if (n > 0) {
          down_.emplace_back(Clock::now() + oneWay_, std::string(buffer, static_cast<std::size_t>(n)));
          continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n == 0 || errno != EAGAIN) drained_ = true;  // the end of the pipe, or EIO: no slave side any more
        break;
      }
    }
  }
  // One clock reading serves both loops, so what falls due while they run is left to the next
  // round.
  const Clock::time_point now = Clock::now();
  while (!down_.empty() && down_.front().first <= now) {
    std::string bytes = std::move(down_.front().second);
    down_.pop_front();
    deliver(bytes);
    lastDelivery_ = Clock::now();
  }
  while (!up_.empty() && up_.front().first <= now) {
    std::string& bytes = up_.front().second;
    ssize_t n = ::write(toProgram_, bytes.data(), bytes.size());
    if (n < 0 && errno == EAGAIN) break;  // again at the next round
    // The unwritten rest stays at the front, ahead of later keys, so the order of bytes holds.
    if (n > 0 && static_cast<std::size_t>(n) < bytes.size()) {
      bytes.erase(0, static_cast<std::size_t>(n));
      break;
    }
    up_.pop_front();  // written, or the program's side is gone
  }
}

std::optional<DelayedLink::Clock::time_point> DelayedLink::relayUntilTail(std::string_view tail,
                                                                          std::chrono::milliseconds deadline) {
  const Clock::time_point until = Clock::now() + deadline;
  for (;;) {
    const std::size_t before = received_.size();
    relayOnce(until);
    // Only a tail completed by a new delivery counts, not one already there at the call.
    if (received_.size() != before && received_.ends_with(tail)) return lastDelivery_;
    // Drained alone is not enough: chunks may still be on their way down.
    if ((drained_ && down_.empty()) || Clock::now() >= until) return std::nullopt;
  }
}

void DelayedLink::relayUntilSettled(std::chrono::milliseconds deadline, std::chrono::milliseconds quiet) {
  const Clock::time_point until = Clock::now() + deadline;
  for (;;) {
    // Falling asleep makes no descriptor ready, so the program's state is looked at about every
    // millisecond.
    relayOnce(std::min(until, Clock::now() + std::chrono::milliseconds(1)));
    if (drained_ && down_.empty()) return;
    // Before the first send switchesAtSend_ is -1, so a count of zero already passes.
    if (down_.empty() && ProcessProbe::waitsForKey(pid_) && ProcessProbe::voluntarySwitches(pid_) > switchesAtSend_) {
      // What it wrote before it went to sleep may still be in the link's buffers.
      const std::size_t before = received_.size();
      const Clock::time_point quietEnd = Clock::now() + quiet;
      while (Clock::now() < quietEnd && received_.size() == before) relayOnce(quietEnd);
      // Anything that arrived or is still under way restarts the whole check.
      if (received_.size() == before && down_.empty()) return;
      continue;
    }
    if (Clock::now() >= until)
      throw std::runtime_error("the program neither waits for a key nor ends (" + ProcessProbe::syscallLine(pid_) +
                               ")");
  }
}

std::optional<int> DelayedLink::relayUntilEnd(std::chrono::milliseconds deadline) {
  const Clock::time_point until = Clock::now() + deadline;
  while (!(drained_ && down_.empty() && reaped(false))) {
    if (Clock::now() >= until) return std::nullopt;
    relayOnce(std::min(until, Clock::now() + std::chrono::milliseconds(1)));
  }
  return exitStatus_;
}

bool DelayedLink::reaped(bool block) {
  // A collected process cannot be waited for twice, so the stored status answers later calls.
  if (exitStatus_) return true;
  int status = 0;
  pid_t done;
  while ((done = ::waitpid(pid_, &status, block ? 0 : WNOHANG)) < 0 && errno == EINTR) {}
  // With WNOHANG waitpid returns 0 while the program runs.
  if (done != pid_) return false;
  // An exit with 3 gives 3; death by SIGKILL (9) gives 137.
  exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return true;
}
