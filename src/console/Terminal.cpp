// The user's real terminal. Sequences sent besides the renderer's:
//   ESC [ 6 n       ask for the cursor position; the answer is ESC [ row ; column R
//   ESC [ ? 7 l/h   auto-wrap off while the program runs (writing the last cell
//                   of a row must not scroll), on again at the end
//   ESC [ 2 J       clear the terminal before the grid or the notice is shown after a resize
//   ESC [ 0 m       plain colours at the end
//   BEL             a tone
#include "console/Terminal.h"

#include <fcntl.h>
#include <poll.h>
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
constexpr std::string_view askPosition = "\x1b[6n";
constexpr std::string_view clearAll = "\x1b[0m\x1b[2J";
constexpr auto reportTimeout = std::chrono::milliseconds(500);
constexpr int fatalSignals[] = {SIGTERM, SIGHUP, SIGQUIT, SIGABRT, SIGSEGV, SIGBUS, SIGILL, SIGFPE};
constexpr int fatalCount = static_cast<int>(std::size(fatalSignals));

// What the signal handlers need, and no more: a handler may only write and
// call tcsetattr, so the restore bytes are built in advance. Two buffers, so
// that a paint can build the next one while a handler reads the other.
struct SignalState {
  int inFd = -1;
  int outFd = -1;
  bool separateOutput = false;
  termios savedIn{};
  termios savedOut{};
  char restoreBytes[2][48] = {};
  std::size_t restoreLength[2] = {};
  std::atomic<int> current{0};
  int resizeWrite = -1;
  volatile std::sig_atomic_t resized = 0;
  std::atomic<bool> active{false};  // a Terminal holds the tty in raw mode
  bool exitHookInstalled = false;
  struct sigaction previous[fatalCount] = {};
  struct sigaction previousResize = {};
};
SignalState signalState;

void restoreFromHandler() {
  if (!signalState.active.exchange(false)) return;
  int i = signalState.current.load();
  ssize_t ignored = ::write(signalState.outFd, signalState.restoreBytes[i], signalState.restoreLength[i]);
  (void)ignored;
  ::tcsetattr(signalState.inFd, TCSANOW, &signalState.savedIn);
  if (signalState.separateOutput) ::tcsetattr(signalState.outFd, TCSANOW, &signalState.savedOut);
}

// Installed with SA_RESETHAND: the raise is delivered with the default action
// once the handler returns (a fault happens again and is fatal then).
void onFatalSignal(int signal) {
  int savedErrno = errno;
  restoreFromHandler();
  ::raise(signal);
  errno = savedErrno;
}

void onResize(int) {
  int savedErrno = errno;
  signalState.resized = 1;
  char byte = 'w';
  ssize_t ignored = ::write(signalState.resizeWrite, &byte, 1);
  (void)ignored;
  errno = savedErrno;
}

// A program that ends with exit() while a Terminal still stands skips its
// destructor; the terminal is handed back all the same.
void restoreAtExit() { restoreFromHandler(); }

[[noreturn]] void fail(const char* what) { throw std::system_error(errno, std::generic_category(), what); }

/// Finds ESC [ row ; column R in `bytes`; returns its offset and length.
bool findCursorReport(std::string_view bytes, std::size_t& at, std::size_t& length, Position& where) {
  for (std::size_t i = 0; i + 1 < bytes.size(); ++i) {
    if (bytes[i] != '\x1b' || bytes[i + 1] != '[') continue;
    std::size_t j = i + 2;
    int numbers[2] = {0, 0};
    int count = 0;
    bool ok = true;
    for (; count < 2 && ok; ++count) {
      std::size_t begin = j;
      while (j < bytes.size() && bytes[j] >= '0' && bytes[j] <= '9' && j - begin < 5)
        numbers[count] = numbers[count] * 10 + (bytes[j++] - '0');
      ok = j > begin && j < bytes.size() && bytes[j] == (count == 0 ? ';' : 'R');
      ++j;
    }
    if (!ok) continue;
    at = i;
    length = j - i;
    where = {numbers[0], numbers[1]};
    return true;
  }
  return false;
}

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

}  // namespace

bool Terminal::attached(int inFd, int outFd) { return ::isatty(inFd) == 1 && ::isatty(outFd) == 1; }

Terminal::Terminal(int inFd, int outFd, std::string_view term, std::string_view colorTerm)
    : inFd_(inFd), outFd_(outFd), renderer_(TerminalRenderer::modeFor(term, colorTerm)) {
  if (::tcgetattr(inFd_, &savedIn_) != 0) fail("tcgetattr");
  struct stat in {
  }, out{};
  separateOutput_ = ::fstat(inFd_, &in) == 0 && ::fstat(outFd_, &out) == 0 && in.st_rdev != out.st_rdev;
  if (separateOutput_ && ::tcgetattr(outFd_, &savedOut_) != 0) fail("tcgetattr");
  int pipeFds[2];
  if (::pipe2(pipeFds, O_NONBLOCK | O_CLOEXEC) != 0) fail("pipe2");
  resizeRead_ = pipeFds[0];
  resizeWrite_ = pipeFds[1];

  signalState.inFd = inFd_;
  signalState.outFd = outFd_;
  signalState.separateOutput = separateOutput_;
  signalState.savedIn = savedIn_;
  signalState.savedOut = savedOut_;
  signalState.resizeWrite = resizeWrite_;
  signalState.resized = 0;
  {
    std::lock_guard lock(mutex_);
    prepareRestore();
  }
  signalState.active = true;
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
  {
    std::lock_guard lock(mutex_);
    modelCursor_ = startCursor_;
    cursorKnown_ = true;
    prepareRestore();
  }
  winsize size = windowSize(outFd_, inFd_);
  if (!fits(size)) {
    std::lock_guard lock(mutex_);
    showNotice(size.ws_row, size.ws_col);
  }
}

Terminal::~Terminal() {
  std::lock_guard lock(mutex_);
  restore();
}

void Terminal::setRawMode() {
  auto raw = [](termios t) {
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
  };
  // TCSANOW, not TCSAFLUSH: keys typed before the start are kept.
  termios in = raw(savedIn_);
  if (::tcsetattr(inFd_, TCSANOW, &in) != 0) fail("tcsetattr");
  if (separateOutput_) {
    termios out = raw(savedOut_);
    if (::tcsetattr(outFd_, TCSANOW, &out) != 0) fail("tcsetattr");
  }
}

void Terminal::installSignalHandlers() {
  struct sigaction fatal {};
  fatal.sa_handler = onFatalSignal;
  sigfillset(&fatal.sa_mask);
  fatal.sa_flags = SA_RESETHAND;
  for (int i = 0; i < fatalCount; ++i) ::sigaction(fatalSignals[i], &fatal, &signalState.previous[i]);
  struct sigaction resize {};
  resize.sa_handler = onResize;
  sigemptyset(&resize.sa_mask);
  resize.sa_flags = SA_RESTART;
  ::sigaction(SIGWINCH, &resize, &signalState.previousResize);
}

// Bytes that come with the answer are keys typed meanwhile: they are kept, in order.
void Terminal::askCursorPosition() {
  writeAll(askPosition);
  std::string held;
  auto deadline = Clock::now() + reportTimeout;
  for (;;) {
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) break;
    pollfd fd{inFd_, POLLIN, 0};
    int n = ::poll(&fd, 1, static_cast<int>(left.count()));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || (fd.revents & POLLIN) == 0) break;
    char buffer[256];
    ssize_t got = ::read(inFd_, buffer, sizeof buffer);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got <= 0) break;  // a hang-up shows at the first key read
    held.append(buffer, static_cast<std::size_t>(got));
    std::size_t at = 0, length = 0;
    Position where;
    if (findCursorReport(held, at, length, where)) {
      held.erase(at, length);
      startCursor_ = {std::clamp(where.row, 1, screenRows), std::clamp(where.column, 1, screenColumns)};
      decoder_.feed(held, Clock::now());
      return;
    }
  }
  reportOutstanding_ = true;
  startCursor_ = {1, 1};
  decoder_.feed(held, Clock::now());
}

void Terminal::present(const Grid& grid, Position cursor, bool cursorVisible, RowMask changedRows) {
  std::lock_guard lock(mutex_);
  for (int r = 1; r <= screenRows; ++r) {
    if ((changedRows & rowBit(r)) == 0) continue;
    for (int c = 1; c <= screenColumns; ++c) model_.at(r, c) = grid.at(r, c);
  }
  modelCursor_ = cursor;
  modelCursorVisible_ = cursorVisible;
  prepareRestore();
  if (signalState.resized != 0) {
    refreshAfterResize();
    return;
  }
  if (noticeShown_) return;
  out_.clear();
  renderer_.paint(view_, model_, cursor, cursorVisible, changedRows, out_);
  writeAll(out_);
}

void Terminal::bell() {
  std::lock_guard lock(mutex_);
  writeAll("\a");
}

Key Terminal::nextKey() {
  for (;;) {
    if (std::optional<Key> key = decoder_.next(Clock::now())) return *key;
    if (signalState.resized != 0) {
      std::lock_guard lock(mutex_);
      refreshAfterResize();
    }
    int timeout = -1;
    if (auto limit = decoder_.waitLimit(Clock::now()))
      timeout = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(*limit).count());
    pollfd fds[2] = {{inFd_, POLLIN, 0}, {resizeRead_, POLLIN, 0}};
    int n = ::poll(fds, 2, timeout);
    if (n < 0) {
      if (errno == EINTR) continue;
      hangUp();
    }
    if ((fds[1].revents & POLLIN) != 0) {
      std::lock_guard lock(mutex_);
      refreshAfterResize();
    }
    if ((fds[0].revents & POLLIN) != 0) {
      readInput();
    } else if ((fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
      hangUp();
    }
  }
}

void Terminal::readInput() {
  char buffer[4096];
  ssize_t got = ::read(inFd_, buffer, sizeof buffer);
  if (got < 0 && (errno == EINTR || errno == EAGAIN)) return;
  if (got <= 0) hangUp();  // end of file or EIO: the terminal is gone
  takeInput({buffer, static_cast<std::size_t>(got)});
}

void Terminal::takeInput(std::string_view bytes) {
  std::string kept;
  if (reportOutstanding_) {
    // The late answer to the start's question is not a key.
    std::size_t at = 0, length = 0;
    Position where;
    if (findCursorReport(bytes, at, length, where)) {
      kept.append(bytes.substr(0, at)).append(bytes.substr(at + length));
      bytes = kept;
      reportOutstanding_ = false;
    }
  }
  decoder_.feed(bytes, Clock::now());
}

void Terminal::refreshAfterResize() {
  signalState.resized = 0;
  char drain[64];
  while (::read(resizeRead_, drain, sizeof drain) > 0) {}
  winsize size = windowSize(outFd_, inFd_);
  if (!fits(size)) {
    showNotice(size.ws_row, size.ws_col);
    return;
  }
  // Terminals move their contents about on a resize: show everything again.
  noticeShown_ = false;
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
  if (cursorKnown_)
    bytes += "\x1b[" + std::to_string(modelCursor_.row) + ";" + std::to_string(modelCursor_.column) + "H";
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

// What the destructor and a failed start share; the mutex is held or not needed.
void Terminal::restore() {
  if (signalState.active.exchange(false)) {
    int i = signalState.current.load();
    std::string_view bytes(signalState.restoreBytes[i], signalState.restoreLength[i]);
    while (!bytes.empty()) {
      ssize_t done = ::write(outFd_, bytes.data(), bytes.size());
      if (done < 0 && errno == EINTR) continue;
      if (done <= 0) break;
      bytes.remove_prefix(static_cast<std::size_t>(done));
    }
    ::tcsetattr(inFd_, TCSANOW, &savedIn_);
    if (separateOutput_) ::tcsetattr(outFd_, TCSANOW, &savedOut_);
  }
  for (int s = 0; s < fatalCount; ++s) ::sigaction(fatalSignals[s], &signalState.previous[s], nullptr);
  ::sigaction(SIGWINCH, &signalState.previousResize, nullptr);
  signalState.resizeWrite = -1;
  ::close(resizeRead_);
  ::close(resizeWrite_);
}
