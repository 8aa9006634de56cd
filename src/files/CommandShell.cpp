// Runs a command line through the interpreter that COMSPEC names, typing its
// output onto the screen through the console device as the bytes arrive.
//
// The interpreter is a process of its own session (so it has no controlling
// terminal and nothing it starts can open /dev/tty), with /dev/null as input
// and one pipe for its output and errors, and no other descriptor of ours.
// It is killed by the kernel when the program dies, however it dies. The
// program waits in poll for the pipe, the interpreter's end (a pidfd) and
// the keyboard, so that a Ctrl-C can end the interpreter's process group,
// and a process the interpreter left behind holding the pipe cannot keep
// the program waiting.
#include "files/CommandShell.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>

#include "system/FileDescriptor.h"
#include "system/ServiceError.h"
#include "system/SystemError.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t maxCommandLine = 255;
/// The longest the screen lags behind output that streams without a pause.
constexpr std::chrono::milliseconds paintInterval{10};
/// How long the interpreter's process group has after a Ctrl-C's polite
/// signal before it is killed.
constexpr std::chrono::milliseconds breakGrace{200};
/// How often the interpreter's end is looked for on a system without pidfds.
constexpr std::chrono::milliseconds exitCheckInterval{10};

/// Everything the new process needs, made before it is started: it shares the
/// program's memory until it has become the interpreter, and so may only make
/// system calls.
struct Launch {
  const char* path;
  char* const* argv;
  char* const* envp;
  int output;                ///< The pipe's write end: the interpreter's stdout and stderr.
  pid_t program;             ///< The program's process, which the interpreter must not outlive.
  volatile int* startError;  ///< Where a failed start leaves its errno.
};

/// Ends the new process with the errno of its failed start left for the program.
[[noreturn]] void failStart(const Launch& launch) {
  *launch.startError = errno;
  ::_exit(127);
}

/// The new process's side of the start; never returns. Signals are blocked
/// when it begins.
[[noreturn]] void becomeInterpreter(const Launch& launch) {
  // The program's handlers would run in the program's memory: every signal
  // goes back to its default before any is let through.
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  for (int s = 1; s < NSIG; ++s) ::sigaction(s, &byDefault, nullptr);
  // A new session has no controlling terminal.
  if (::setsid() < 0) failStart(launch);
  // Killed by the kernel when the program ends, even by SIGKILL; a program
  // gone already is checked for after asking.
  if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) failStart(launch);
  if (::getppid() != launch.program) ::_exit(127);
  int nothing = ::open("/dev/null", O_RDONLY);
  if (nothing < 0 || ::dup2(nothing, STDIN_FILENO) < 0 || ::dup2(launch.output, STDOUT_FILENO) < 0 ||
      ::dup2(launch.output, STDERR_FILENO) < 0)
    failStart(launch);
  // Nothing else of the program's is handed on, the terminal least of all,
  // whether or not it was opened to close at exec.
  if (::close_range(3, ~0U, 0) != 0) {
    for (int fd = 3; fd < 1024; ++fd) ::close(fd);  // a kernel before 5.9
  }
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  ::execve(launch.path, launch.argv, launch.envp);
  failStart(launch);
}

/// The started interpreter until it is reaped. Whatever way leaves runShell
/// early kills its process group and reaps it, so none outlives the call.
class Interpreter {
 public:
  // Through syscall(): glibc 2.36's <sys/pidfd.h> declares pidfd_open without C linkage.
  explicit Interpreter(pid_t pid) : pid_(pid), exitNotice_(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0))) {}
  ~Interpreter() {
    if (pid_ < 0) return;
    signalGroup(SIGKILL);
    reap();
  }
  Interpreter(const Interpreter&) = delete;
  Interpreter& operator=(const Interpreter&) = delete;

  /// Readable once the interpreter has exited; -1 on a system without pidfds.
  int exitNotice() const { return exitNotice_.get(); }
  /// Whether the interpreter has exited; it is not reaped yet, so its process
  /// group cannot be taken by another.
  bool exited() const {
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid != 0;
  }
  /// Sends `signal` to every process of the interpreter's group.
  void signalGroup(int signal) const {
    if (::kill(-pid_, signal) != 0) ::kill(pid_, signal);
  }
  /// Waits for the interpreter's end and takes its status, which is not looked at.
  void reap() {
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {}
    pid_ = -1;
  }

 private:
  pid_t pid_;
  FileDescriptor exitNotice_;
};

/// The interpreter's output on its way to the screen: read without waiting and
/// written through the console device. What it typed is painted once it has
/// waited paintInterval unshown while the interpreter runs on, so output that
/// streams shows at least that often. Output of an interpreter that ends
/// sooner, as typing a file does, is not painted here at all: the program's
/// next wait paints it together with what the program draws over it, so that
/// no half-typed screen is ever sent.
class OutputTyping {
 public:
  OutputTyping(ConsoleDevice& console, FileDescriptor pipe)
      : console_(console), pipe_(std::move(pipe)), due_(Clock::now() + paintInterval) {}

  /// The pipe's descriptor; -1 once its writers are all gone.
  int fd() const { return pipe_.get(); }

  /// Types what the pipe has now, until it is empty or a paint is due (the
  /// caller comes back for the rest, having looked at the keyboard); closes
  /// the pipe at its end.
  void takeAvailable() {
    for (;;) {
      ssize_t got = ::read(pipe_.get(), buffer_.data(), buffer_.size());
      if (got > 0) {
        type(static_cast<std::size_t>(got));
        if (Clock::now() >= due_) break;
        continue;
      }
      if (got < 0 && errno == EINTR) continue;
      // The end of the output, or a failure that ends it as well.
      if (got == 0 || errno != EAGAIN) pipe_.reset();
      break;
    }
    paintIfDue();
  }

  /// Types what the pipe holds at this moment and no more: something the
  /// interpreter started may still hold the pipe and keep writing.
  void takeRest() {
    int left = 0;
    if (pipe_ && ::ioctl(pipe_.get(), FIONREAD, &left) != 0) left = 0;
    while (left > 0) {
      std::size_t wanted = std::min(buffer_.size(), static_cast<std::size_t>(left));
      ssize_t got = ::read(pipe_.get(), buffer_.data(), wanted);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      type(static_cast<std::size_t>(got));
      left -= static_cast<int>(got);
    }
  }

  /// Paints when the screen has waited long enough unshown.
  void paintIfDue() {
    if (!unshown_ || Clock::now() < due_) return;
    console_.show();
    unshown_ = false;
  }
  /// When the next paint is due; max() when nothing waits to be shown.
  Clock::time_point due() const { return unshown_ ? due_ : Clock::time_point::max(); }

 private:
  void type(std::size_t count) {
    console_.write(std::string_view(buffer_.data(), count));
    if (!unshown_) due_ = Clock::now() + paintInterval;
    unshown_ = true;
  }

  ConsoleDevice& console_;
  FileDescriptor pipe_;
  // At the start, the screen as the program left it waits to be shown too,
  // with the cursor where the output starts.
  bool unshown_ = true;
  Clock::time_point due_;
  // A page of stack: the art files are a few kilobytes, read in a read or two.
  std::array<char, 4096> buffer_{};
};

/// Milliseconds from now until `when` for poll, rounded up, never negative.
int millisecondsUntil(Clock::time_point when) {
  auto left = std::chrono::ceil<std::chrono::milliseconds>(when - Clock::now()).count();
  return static_cast<int>(std::max<decltype(left)>(left, 0));
}

}  // namespace

std::optional<std::string> findComspec(const std::vector<std::string>& environment) {
  constexpr std::string_view wanted = "COMSPEC";
  for (const std::string& entry : environment) {
    std::string_view text = entry;
    std::size_t nameEnd = text.find_first_of("= ");
    if (text.substr(0, nameEnd) != wanted) continue;
    std::size_t equals = text.find('=');
    std::string_view value = equals == std::string_view::npos ? std::string_view{} : text.substr(equals + 1);
    while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    return std::string(value);
  }
  return std::nullopt;
}

CommandShell::CommandShell(ConsoleDevice& console, KeySource& keys, std::vector<std::string> environment)
    : console_(console), keys_(keys), environment_(std::move(environment)) {}

void CommandShell::runShell(std::string_view commandLine, std::source_location where) {
  std::optional<std::string> path = findComspec(environment_);
  if (!path) throw ServiceError(5, where, "COMSPEC");
  std::string command(commandLine.substr(0, maxCommandLine));

  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) throw ServiceError(startErrorNumber(errno, *path), where, "COMSPEC=" + *path);
  FileDescriptor output(ends[0]);
  FileDescriptor input(ends[1]);
  // Only the program's end reads without waiting; the interpreter's writes wait as usual.
  ::fcntl(output.get(), F_SETFL, ::fcntl(output.get(), F_GETFL) | O_NONBLOCK);

  std::string slashC = "/C";
  std::vector<char*> argv{path->data(), slashC.data(), command.data(), nullptr};
  std::vector<char*> envp;
  envp.reserve(environment_.size() + 1);
  for (std::string& entry : environment_) envp.push_back(entry.data());
  envp.push_back(nullptr);
  volatile int startError = 0;
  const Launch launch{path->c_str(), argv.data(), envp.data(), input.get(), ::getpid(), &startError};

  // vfork: the program stays stopped until the interpreter has been started
  // or has failed to, and no copy of its memory is made, which makes the
  // start several times faster than fork's. Signals stay blocked meanwhile,
  // so that none runs one of the program's handlers in the new process.
  sigset_t all;
  sigset_t previous;
  sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &previous);
  pid_t child = ::vfork();
  if (child == 0) becomeInterpreter(launch);
  int forkError = errno;
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  if (child < 0) throw ServiceError(startErrorNumber(forkError, *path), where, "COMSPEC=" + *path);
  Interpreter interpreter(child);
  input.reset();
  if (startError != 0) {
    interpreter.reap();
    throw ServiceError(startErrorNumber(startError, *path), where, "COMSPEC=" + *path);
  }

  // The output starts at TextScreen's cursor, shown there once the run lasts
  // (learnt only when the output depends on it: art that clears first does not).
  console_.beginAtScreenCursor();
  OutputTyping typing(console_, std::move(output));

  int keyboard = keys_.inputFd();
  bool broken = false;
  constexpr Clock::time_point never = Clock::time_point::max();
  Clock::time_point killAt = never;  // when the group is killed, after a Ctrl-C
  while (!interpreter.exited()) {
    std::array<pollfd, 3> watched{};
    nfds_t count = 0;
    auto watch = [&](int fd) -> pollfd* {
      if (fd < 0) return nullptr;
      watched[count] = pollfd{fd, POLLIN, 0};
      return &watched[count++];
    };
    const pollfd* fromPipe = watch(typing.fd());
    watch(interpreter.exitNotice());
    const pollfd* fromKeys = watch(keyboard);
    int timeout = interpreter.exitNotice() < 0 ? static_cast<int>(exitCheckInterval.count()) : -1;
    for (Clock::time_point when : {killAt, typing.due()}) {
      if (when != never) timeout = timeout < 0 ? millisecondsUntil(when) : std::min(timeout, millisecondsUntil(when));
    }

    if (::poll(watched.data(), count, timeout) < 0) {
      if (errno == EINTR) continue;
      throw ServiceError(errno == ENOMEM ? 7 : 51, where);
    }
    if (fromPipe && fromPipe->revents != 0) typing.takeAvailable();
    typing.paintIfDue();
    if (fromKeys && (fromKeys->revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
      keyboard = -1;  // a keyboard that is gone has no Ctrl-C to give
    } else if (fromKeys && fromKeys->revents != 0 && keys_.takeBreak()) {
      // Ctrl-C is the break key here: the interpreter and all it
      // started are asked to end, then made to. Later keys stay queued.
      interpreter.signalGroup(SIGTERM);
      broken = true;
      killAt = Clock::now() + breakGrace;
      keyboard = -1;
    }
    if (killAt != never && Clock::now() >= killAt) {
      interpreter.signalGroup(SIGKILL);
      killAt = never;
    }
  }
  // After a Ctrl-C, what is left of the group goes with the interpreter.
  if (broken) interpreter.signalGroup(SIGKILL);
  interpreter.reap();
  typing.takeRest();
  // TextScreen's own cursor, attribute and hidden cursor were never touched;
  // its next paint, before the program's next wait, shows them.
}
