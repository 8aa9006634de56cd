// The signal handling of the link in use, kept where the handlers reach it:
// the program's one global state. A handler may only write, call tcsetattr
// and the like, so the restore bytes are built in advance.
#include "link/LinkSignals.h"

#include <pthread.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>

namespace {

// Every signal whose default action ends the process, as Linux has them, but
// SIGXFSZ, which the program ignores so that a write beyond the file-size limit
// fails instead. The real-time signals are added at run time (SIGRTMIN is no constant).
constexpr int fatalSignals[] = {
    SIGHUP,    SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,  SIGUSR1,
    SIGSEGV,   SIGUSR2, SIGPIPE, SIGALRM, SIGTERM, SIGXCPU, SIGVTALRM, SIGPROF, SIGSYS,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGIO
    SIGIO,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
};
// The job-control stops: the terminal is handed back before the stop.
constexpr int stopSignals[] = {SIGTSTP, SIGTTIN, SIGTTOU};

// What the signal handlers need, and no more: a handler may only write, call
// tcsetattr and the like, so the restore bytes are built in advance. Two
// buffers, so that a paint can build the next one while a handler reads the other.
struct SignalState {
  bool tty = false;  // a tty's settings to put back, and its stops and resizes
  int inFd = -1;
  int outFd = -1;
  bool separateOutput = false;
  termios savedIn{};
  termios savedOut{};
  termios rawIn{};
  termios rawOut{};
  char restoreBytes[2][64] = {};
  std::size_t restoreLength[2] = {};
  std::atomic<int> current{0};
  int wakeWrite = -1;
  volatile std::sig_atomic_t repaintDue = 0;  // show everything again: a resize, a take-over
  std::atomic<bool> held{false};              // a link stands and owns the handlers
  std::atomic<bool> active{false};            // the far end is the program's now (a tty: in raw mode)
  bool exitHookInstalled = false;
  bool installed[NSIG] = {};
  struct sigaction previous[NSIG] = {};
};
SignalState signalState;

void writeFromHandler(int fd, const char* bytes, std::size_t length) {
  while (length > 0) {
    ssize_t done = ::write(fd, bytes, length);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return;
    bytes += done;
    length -= static_cast<std::size_t>(done);
  }
}

void restoreFromHandler() {
  if (!signalState.active.exchange(false)) return;
  int i = signalState.current.load();
  writeFromHandler(signalState.outFd, signalState.restoreBytes[i], signalState.restoreLength[i]);
  if (!signalState.tty) return;
  ::tcsetattr(signalState.inFd, TCSANOW, &signalState.savedIn);
  if (signalState.separateOutput) ::tcsetattr(signalState.outFd, TCSANOW, &signalState.savedOut);
}

void requestRepaint() {
  signalState.repaintDue = 1;
  char byte = 'w';
  if (signalState.wakeWrite >= 0) writeFromHandler(signalState.wakeWrite, &byte, 1);
}

// Raw mode again, and the whole screen (with the owner's modes) shown again
// by the next paint or key wait; not while the program is in the background, where
// the terminal belongs to the shell (the next read stops the program again).
void takeOverFromHandler() {
  if (!signalState.held.load()) return;
  // A terminal that is not the controlling one (-1) has no foreground to wait for.
  pid_t foreground = ::tcgetpgrp(signalState.inFd);
  if (foreground != -1 && foreground != ::getpgrp()) return;
  ::tcsetattr(signalState.inFd, TCSANOW, &signalState.rawIn);
  if (signalState.separateOutput) ::tcsetattr(signalState.outFd, TCSANOW, &signalState.rawOut);
  signalState.active = true;
  requestRepaint();
}

// Installed with SA_RESETHAND: the raise is delivered with the default action
// once the handler returns (a fault happens again and is fatal then).
void onFatalSignal(int signal) {
  int savedErrno = errno;
  restoreFromHandler();
  ::raise(signal);
  errno = savedErrno;
}

// The terminal goes back to the shell, the process stops as the signal's
// default action would, and when it goes on the terminal is taken over again.
void onStopSignal(int signal) {
  int savedErrno = errno;
  restoreFromHandler();
  struct sigaction stop {};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  struct sigaction ours {};
  ::sigaction(signal, &stop, &ours);
  sigset_t only, before;
  sigemptyset(&only);
  sigaddset(&only, signal);
  ::raise(signal);
  ::pthread_sigmask(SIG_UNBLOCK, &only, &before);  // the process stops here, until SIGCONT
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  ::sigaction(signal, &ours, nullptr);
  takeOverFromHandler();
  errno = savedErrno;
}

// Also after SIGSTOP, which cannot be caught: the shell may have changed the
// settings and written over the screen meanwhile.
void onContinue(int) {
  int savedErrno = errno;
  takeOverFromHandler();
  errno = savedErrno;
}

void onResize(int) {
  int savedErrno = errno;
  requestRepaint();
  errno = savedErrno;
}

// A program that ends with exit() while a link still stands skips its
// destructor; the far end is handed back all the same.
void restoreAtExit() { restoreFromHandler(); }

/// Installs `handler` for `signal`, unless `keepIgnored` and the signal is
/// ignored (a program started with a signal ignored keeps it so); remembers what was there.
void install(int signal, void (*handler)(int), int flags, bool keepIgnored = true) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigfillset(&action.sa_mask);
  action.sa_flags = flags;
  struct sigaction before {};
  if (::sigaction(signal, nullptr, &before) != 0 || (keepIgnored && before.sa_handler == SIG_IGN)) return;
  if (::sigaction(signal, &action, &signalState.previous[signal]) == 0) signalState.installed[signal] = true;
}

/// Installs the restore on every signal whose default ends the process;
/// `brokenPipeToo` false leaves SIGPIPE to the link.
void installFatal(bool brokenPipeToo) {
  for (int signal : fatalSignals)
    if (brokenPipeToo || signal != SIGPIPE) install(signal, onFatalSignal, SA_RESETHAND);
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) install(signal, onFatalSignal, SA_RESETHAND);
  if (!signalState.exitHookInstalled) signalState.exitHookInstalled = std::atexit(restoreAtExit) == 0;
}

}  // namespace

void LinkSignals::holdForTty(const Tty& tty) {
  signalState.tty = true;
  signalState.inFd = tty.inFd;
  signalState.outFd = tty.outFd;
  signalState.separateOutput = tty.separateOutput;
  signalState.savedIn = tty.savedIn;
  signalState.savedOut = tty.savedOut;
  signalState.rawIn = tty.rawIn;
  signalState.rawOut = tty.rawOut;
  signalState.wakeWrite = tty.wakeWrite;
  signalState.repaintDue = 0;
  keepRestore("");
  signalState.active = true;
  signalState.held = true;
  installFatal(true);
  // SA_RESTART: a tcsetattr or read that stopped the program goes on after SIGCONT.
  for (int signal : stopSignals) install(signal, onStopSignal, SA_RESTART);
  install(SIGCONT, onContinue, SA_RESTART, false);
  install(SIGWINCH, onResize, SA_RESTART, false);
}

void LinkSignals::holdForStream(int outFd) {
  signalState.tty = false;
  signalState.inFd = -1;
  signalState.outFd = outFd;
  signalState.separateOutput = false;
  signalState.wakeWrite = -1;
  signalState.repaintDue = 0;
  keepRestore("");
  signalState.active = true;
  signalState.held = true;
  installFatal(false);
}

void LinkSignals::keepRestore(std::string_view bytes) {
  int next = 1 - signalState.current.load();
  std::size_t length = std::min(bytes.size(), sizeof signalState.restoreBytes[next]);
  std::copy_n(bytes.begin(), length, signalState.restoreBytes[next]);
  signalState.restoreLength[next] = length;
  signalState.current.store(next);
}

void LinkSignals::restore() { restoreFromHandler(); }

// Signals wait meanwhile, so that no handler takes the terminal over again
// after it was handed back.
void LinkSignals::release(std::string_view bytes) {
  sigset_t all, before;
  sigfillset(&all);
  ::pthread_sigmask(SIG_BLOCK, &all, &before);
  signalState.held = false;
  if (signalState.active.exchange(false)) {
    writeFromHandler(signalState.outFd, bytes.data(), bytes.size());
    if (signalState.tty) {
      ::tcsetattr(signalState.inFd, TCSANOW, &signalState.savedIn);
      if (signalState.separateOutput) ::tcsetattr(signalState.outFd, TCSANOW, &signalState.savedOut);
    }
  }
  for (int s = 1; s < NSIG; ++s) {
    if (!signalState.installed[s]) continue;
    ::sigaction(s, &signalState.previous[s], nullptr);
    signalState.installed[s] = false;
  }
  signalState.wakeWrite = -1;
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

bool LinkSignals::active() { return signalState.active; }

bool LinkSignals::takeRepaintMark() {
  if (signalState.repaintDue == 0) return false;
  signalState.repaintDue = 0;
  return true;
}
