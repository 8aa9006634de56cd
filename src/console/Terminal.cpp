// The user's real terminal. Sequences sent besides the renderer's:
//   ESC [ 6 n       ask for the cursor position; the answer is ESC [ row ; column R
//                   (the key decoder takes it out of the keys)
//   ESC [ ? 7 l/h   auto-wrap off while the program runs (writing the last cell
//                   of a row must not scroll), on again at the end
//   ESC [ 0 m ESC [ 2 J   clear the whole terminal before the first paint, and
//                   before the grid or the notice is shown after a resize or a stop
//   ESC [ ? 25 l/h  the cursor hidden after a take-over, shown at the end
//   ESC [ 0 m       plain colours at the end
//   CR LF           at the end, when the prompt's line lies below the grid's last row
//   BEL             a tone
#include "console/Terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <system_error>

namespace {

constexpr std::string_view wrapOff = "\x1b[?7l";
constexpr std::string_view takeOverBytes = "\x1b[?7l\x1b[?25l";
constexpr std::string_view askPosition = "\x1b[6n";
constexpr std::string_view clearAll = "\x1b[0m\x1b[2J";
constexpr auto reportTimeout = std::chrono::milliseconds(500);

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
  std::atomic<bool> held{false};              // a Terminal stands and owns the handlers
  std::atomic<bool> active{false};            // the tty is in the program's raw mode now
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
  ::tcsetattr(signalState.inFd, TCSANOW, &signalState.savedIn);
  if (signalState.separateOutput) ::tcsetattr(signalState.outFd, TCSANOW, &signalState.savedOut);
}

void requestRepaint() {
  signalState.repaintDue = 1;
  char byte = 'w';
  if (signalState.wakeWrite >= 0) writeFromHandler(signalState.wakeWrite, &byte, 1);
}

// Raw mode and auto-wrap off again, and the whole screen shown again by the
// next paint or key wait; not while the program is in the background, where
// the terminal belongs to the shell (the next read stops the program again).
void takeOverFromHandler() {
  if (!signalState.held.load()) return;
  // A terminal that is not the controlling one (-1) has no foreground to wait for.
  pid_t foreground = ::tcgetpgrp(signalState.inFd);
  if (foreground != -1 && foreground != ::getpgrp()) return;
  ::tcsetattr(signalState.inFd, TCSANOW, &signalState.rawIn);
  if (signalState.separateOutput) ::tcsetattr(signalState.outFd, TCSANOW, &signalState.rawOut);
  writeFromHandler(signalState.outFd, takeOverBytes.data(), takeOverBytes.size());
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

// A program that ends with exit() while a Terminal still stands skips its
// destructor; the terminal is handed back all the same.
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

[[noreturn]] void fail(const char* what) { throw std::system_error(errno, std::generic_category(), what); }

/// The window's size in rows and columns; 0 where the terminal does not say.
winsize windowSize(int fd, int otherFd) {
  winsize size{};
  if (::ioctl(fd, TIOCGWINSZ, &size) != 0 && ::ioctl(otherFd, TIOCGWINSZ, &size) != 0) size = winsize{};
  return size;
}

/// Whether the grid fits; a terminal that tells no size is taken to fit.
bool fits(const winsize& size) {
  if (size.ws_row == 0 || size.ws_col == 0) return true;
  return size.ws_row >= screenRows && size.ws_col >= screenColumns;
}

/// Whether a cell shows nothing: a blank glyph on black.
bool showsNothing(const Cell& cell) {
  return (cell.ch == ' ' || cell.ch == 0 || cell.ch == 0xFF) && (cell.attr & 0x70) == 0;
}

}  // namespace

bool Terminal::attached(int inFd, int outFd) { return ::isatty(inFd) == 1 && ::isatty(outFd) == 1; }

bool Terminal::addressable(std::string_view term) { return !term.empty() && term != "dumb"; }

Position Terminal::endPosition(RowMask filledRows, Position cursor) {
  int lowest = 0;
  for (int r = screenRows; r >= 1 && lowest == 0; --r)
    if ((filledRows & rowBit(r)) != 0) lowest = r;
  bool cursorRowFree = cursor.column == 1 && (filledRows & rowBit(cursor.row)) == 0;
  return {std::max(lowest + 1, cursorRowFree ? cursor.row : cursor.row + 1), 1};
}

termios Terminal::rawFrom(termios t) {
  // No echo, no line editing, no signals or flow control from keys, and
  // bytes passed unchanged both ways (CR stays CR, LF stays LF).
  t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
  t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  t.c_cflag |= CS8;
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  return t;
}

Terminal::Terminal(int inFd, int outFd, std::string_view term, std::string_view colorTerm)
    : inFd_(inFd), outFd_(outFd), renderer_(TerminalRenderer::modeFor(term, colorTerm)) {
  if (::tcgetattr(inFd_, &savedIn_) != 0) fail("tcgetattr");
  struct stat in {
  }, out{};
  separateOutput_ = ::fstat(inFd_, &in) == 0 && ::fstat(outFd_, &out) == 0 && in.st_rdev != out.st_rdev;
  if (separateOutput_ && ::tcgetattr(outFd_, &savedOut_) != 0) fail("tcgetattr");
  int pipeFds[2];
  if (::pipe2(pipeFds, O_NONBLOCK | O_CLOEXEC) != 0) fail("pipe2");
  wakeRead_ = pipeFds[0];
  wakeWrite_ = pipeFds[1];

  signalState.inFd = inFd_;
  signalState.outFd = outFd_;
  signalState.separateOutput = separateOutput_;
  signalState.savedIn = savedIn_;
  signalState.savedOut = savedOut_;
  signalState.rawIn = rawFrom(savedIn_);
  signalState.rawOut = rawFrom(savedOut_);
  signalState.wakeWrite = wakeWrite_;
  signalState.repaintDue = 0;
  {
    std::lock_guard lock(mutex_);
    prepareRestore();
  }
  signalState.active = true;
  signalState.held = true;
  installSignalHandlers();
  if (!signalState.exitHookInstalled) signalState.exitHookInstalled = std::atexit(restoreAtExit) == 0;
  try {
    setRawMode();
  } catch (...) {
    restore();
    throw;
  }
  writeAll(wrapOff);
  askCursorPosition();
  std::lock_guard lock(mutex_);
  modelCursor_ = startCursor_;
  prepareRestore();
}

Terminal::~Terminal() {
  std::lock_guard lock(mutex_);
  restore();
}

void Terminal::setRawMode() {
  // TCSANOW, not TCSAFLUSH: keys typed before the start are kept.
  if (::tcsetattr(inFd_, TCSANOW, &signalState.rawIn) != 0) fail("tcsetattr");
  if (separateOutput_ && ::tcsetattr(outFd_, TCSANOW, &signalState.rawOut) != 0) fail("tcsetattr");
}

void Terminal::installSignalHandlers() {
  for (int signal : fatalSignals) install(signal, onFatalSignal, SA_RESETHAND);
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) install(signal, onFatalSignal, SA_RESETHAND);
  // SA_RESTART: a tcsetattr or read that stopped the program goes on after SIGCONT.
  for (int signal : stopSignals) install(signal, onStopSignal, SA_RESTART);
  install(SIGCONT, onContinue, SA_RESTART, false);
  install(SIGWINCH, onResize, SA_RESTART, false);
}

// Bytes that come with the answer are keys typed meanwhile: the decoder keeps
// them, in order, and also drops the answer should it come after the wait.
void Terminal::askCursorPosition() {
  decoder_.expectCursorReport();
  writeAll(askPosition);
  startCursor_ = {1, 1};
  auto deadline = Clock::now() + reportTimeout;
  for (;;) {
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return;
    pollfd fd{inFd_, POLLIN, 0};
    int n = ::poll(&fd, 1, static_cast<int>(left.count()));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || (fd.revents & POLLIN) == 0) return;
    ssize_t got = ::read(inFd_, input_, sizeof input_);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got <= 0) return;  // a hang-up shows at the first key read
    decoder_.feed({input_, static_cast<std::size_t>(got)}, Clock::now());
    if (std::optional<Position> where = decoder_.cursorReport(Clock::now())) {
      startCursor_ = {std::clamp(where->row, 1, screenRows), std::clamp(where->column, 1, screenColumns)};
      return;
    }
  }
}

void Terminal::present(const Grid& grid, Position cursor, bool cursorVisible, RowMask changedRows) {
  std::lock_guard lock(mutex_);
  for (int r = 1; r <= screenRows; ++r) {
    if ((changedRows & rowBit(r)) == 0) continue;
    bool filled = false;
    for (int c = 1; c <= screenColumns; ++c) {
      const Cell& cell = grid.at(r, c);
      model_.at(r, c) = cell;
      filled = filled || !showsNothing(cell);
    }
    filledRows_ = filled ? filledRows_ | rowBit(r) : filledRows_ & ~rowBit(r);
  }
  modelCursor_ = cursor;
  modelCursorVisible_ = cursorVisible;
  prepareRestore();
  if (wholeRepaintDue()) {
    repaintWhole();
    return;
  }
  if (noticeShown_ || !signalState.active) return;
  out_.clear();
  renderer_.paint(view_, model_, cursor, cursorVisible, changedRows, out_);
  writeAll(out_);
}

void Terminal::bell() {
  std::lock_guard lock(mutex_);
  if (signalState.active) writeAll("\a");
}

Key Terminal::nextKey() {
  for (;;) {
    if (wholeRepaintDue()) {
      std::lock_guard lock(mutex_);
      repaintWhole();
    }
    // While the notice shows, keys stay queued: nothing may act on a screen nobody sees.
    if (!noticeShown_) {
      if (std::optional<Key> key = decoder_.next(Clock::now())) return *key;
    }
    int timeout = -1;
    if (auto limit = decoder_.waitLimit(Clock::now()); limit && !noticeShown_)
      timeout = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(*limit).count());
    pollfd fds[2] = {{inFd_, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
    int n = ::poll(fds, 2, timeout);
    if (n < 0) {
      if (errno == EINTR) continue;
      hangUp();
    }
    if ((fds[1].revents & POLLIN) != 0) {
      std::lock_guard lock(mutex_);
      repaintWhole();
    }
    if ((fds[0].revents & POLLIN) != 0) {
      readInput(true);
    } else if ((fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
      hangUp();
    }
  }
}

bool Terminal::takeBreak() {
  bool taken = false;
  // A bounded number of reads: a flood of typed bytes cannot hold the caller here.
  for (int reads = 0; reads < 16; ++reads) {
    pollfd fd{inFd_, POLLIN, 0};
    int n = ::poll(&fd, 1, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    if ((fd.revents & POLLIN) == 0) {
      if ((fd.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) hangUp();
      break;
    }
    std::string_view bytes = readInput(false);
    if (bytes.empty()) break;
    std::size_t at = taken ? std::string_view::npos : bytes.find('\x03');
    if (at != std::string_view::npos) {
      taken = true;
      decoder_.feed(bytes.substr(0, at), Clock::now());
      bytes.remove_prefix(at + 1);
    }
    decoder_.feed(bytes, Clock::now());
  }
  return taken;
}

std::string_view Terminal::readInput(bool feedDecoder) {
  ssize_t got = ::read(inFd_, input_, sizeof input_);
  if (got < 0 && (errno == EINTR || errno == EAGAIN)) return {};
  if (got <= 0) hangUp();  // end of file or EIO: the terminal is gone
  std::string_view bytes(input_, static_cast<std::size_t>(got));
  if (feedDecoder) decoder_.feed(bytes, Clock::now());
  return bytes;
}

bool Terminal::wholeRepaintDue() const { return !firstPaintDone_ || signalState.repaintDue != 0; }

void Terminal::repaintWhole() {
  char drain[64];
  while (::read(wakeRead_, drain, sizeof drain) > 0) {}
  // Stopped or in the background: the take-over asks again.
  if (!signalState.active) return;
  signalState.repaintDue = 0;
  firstPaintDone_ = true;
  winsize size = windowSize(outFd_, inFd_);
  if (!fits(size)) {
    showNotice(size.ws_row, size.ws_col);
    prepareRestore();
    return;
  }
  // Whatever the terminal showed before, beyond 80x25 too, goes; and
  // terminals move their contents about on a resize.
  noticeShown_ = false;
  prepareRestore();
  view_.forget();
  out_.assign(clearAll);
  renderer_.paint(view_, model_, modelCursor_, modelCursorVisible_, allRows, out_);
  writeAll(out_);
}

void Terminal::showNotice(int rows, int columns) {
  noticeShown_ = true;
  view_.forget();
  std::string text =
      "Needs 80x25 - please enlarge this window (now " + std::to_string(columns) + "x" + std::to_string(rows) + ")";
  if (columns > 0 && text.size() > static_cast<std::size_t>(columns)) text.resize(static_cast<std::size_t>(columns));
  out_.assign(clearAll);
  out_ += "\x1b[H\x1b[?25l";
  out_ += text;
  writeAll(out_);
}

void Terminal::prepareRestore() {
  std::string bytes = "\x1b[0m\x1b[?7h";
  // Before the first paint nothing was drawn and the cursor stays where it was.
  if (firstPaintDone_) {
    Position end = noticeShown_ ? Position{2, 1} : endPosition(filledRows_, modelCursor_);
    if (end.row > screenRows)
      bytes += "\x1b[" + std::to_string(screenRows) + ";1H\r\n";
    else
      bytes += "\x1b[" + std::to_string(end.row) + ";" + std::to_string(end.column) + "H";
  }
  bytes += "\x1b[?25h";
  int next = 1 - signalState.current.load();
  std::copy(bytes.begin(), bytes.end(), signalState.restoreBytes[next]);
  signalState.restoreLength[next] = bytes.size();
  signalState.current.store(next);
}

void Terminal::writeAll(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t done = ::write(outFd_, bytes.data(), bytes.size());
    if (done > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(done));
    } else if (done < 0 && errno == EINTR) {
      continue;
    } else if (done < 0 && errno == EAGAIN) {
      pollfd fd{outFd_, POLLOUT, 0};
      ::poll(&fd, 1, -1);
    } else {
      hangUp();
    }
  }
}

void Terminal::hangUp() {
  restoreFromHandler();
  ::signal(SIGHUP, SIG_DFL);
  sigset_t hup;
  sigemptyset(&hup);
  sigaddset(&hup, SIGHUP);
  ::pthread_sigmask(SIG_UNBLOCK, &hup, nullptr);
  ::raise(SIGHUP);
  std::_Exit(128 + SIGHUP);
}

// What the destructor and a failed start share; the mutex is held or not
// needed. Signals wait meanwhile, so that no handler takes the terminal over
// again after it was handed back.
void Terminal::restore() {
  sigset_t all, before;
  sigfillset(&all);
  ::pthread_sigmask(SIG_BLOCK, &all, &before);
  signalState.held = false;
  if (signalState.active.exchange(false)) {
    int i = signalState.current.load();
    writeFromHandler(outFd_, signalState.restoreBytes[i], signalState.restoreLength[i]);
    ::tcsetattr(inFd_, TCSANOW, &savedIn_);
    if (separateOutput_) ::tcsetattr(outFd_, TCSANOW, &savedOut_);
  }
  for (int s = 1; s < NSIG; ++s) {
    if (!signalState.installed[s]) continue;
    ::sigaction(s, &signalState.previous[s], nullptr);
    signalState.installed[s] = false;
  }
  signalState.wakeWrite = -1;
  ::close(wakeRead_);
  ::close(wakeWrite_);
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
}
