// The tty's part of a link: raw mode and the size; its signals (the restore,
// the stops, SIGCONT, SIGWINCH) are held through LinkSignals.
#include "link/TtyLink.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <system_error>

#include "link/LinkSignals.h"

namespace {

[[noreturn]] void fail(const char* what) { throw std::system_error(errno, std::generic_category(), what); }

}  // namespace

bool TtyLink::attached(int inFd, int outFd) { return ::isatty(inFd) == 1 && ::isatty(outFd) == 1; }

void TtyLink::restoreForHangUp() { LinkSignals::restore(); }

termios TtyLink::rawFrom(termios t) {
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

TtyLink::TtyLink(int inFd, int outFd, bool fixedSize) : inFd_(inFd), outFd_(outFd), fixedSize_(fixedSize) {
  if (::tcgetattr(inFd_, &savedIn_) != 0) fail("tcgetattr");
  struct stat in {
  }, out{};
  separateOutput_ = ::fstat(inFd_, &in) == 0 && ::fstat(outFd_, &out) == 0 && in.st_rdev != out.st_rdev;
  if (separateOutput_ && ::tcgetattr(outFd_, &savedOut_) != 0) fail("tcgetattr");
  int pipeFds[2];
  if (::pipe2(pipeFds, O_NONBLOCK | O_CLOEXEC) != 0) fail("pipe2");
  wakeRead_ = pipeFds[0];
  wakeWrite_ = pipeFds[1];
  rawIn_ = rawFrom(savedIn_);
  rawOut_ = rawFrom(savedOut_);
  LinkSignals::holdForTty({inFd_, outFd_, separateOutput_, savedIn_, savedOut_, rawIn_, rawOut_, wakeWrite_});
  try {
    setRawMode();
  } catch (...) {
    handBack("");
    throw;
  }
}

TtyLink::~TtyLink() {
  if (!handedBack_) handBack("");
}

void TtyLink::setRawMode() {
  // TCSANOW, not TCSAFLUSH: keys typed before the start are kept.
  if (::tcsetattr(inFd_, TCSANOW, &rawIn_) != 0) fail("tcsetattr");
  if (separateOutput_ && ::tcsetattr(outFd_, TCSANOW, &rawOut_) != 0) fail("tcsetattr");
}

bool TtyLink::takeRepaint() {
  char drain[64];
  while (::read(wakeRead_, drain, sizeof drain) > 0) {}
  return LinkSignals::takeRepaintMark();
}

bool TtyLink::drawable() const { return LinkSignals::active(); }

LinkSize TtyLink::size() const {
  if (fixedSize_) return heldSize;
  winsize size{};
  if (::ioctl(outFd_, TIOCGWINSZ, &size) != 0 && ::ioctl(inFd_, TIOCGWINSZ, &size) != 0) size = winsize{};
  return {size.ws_row, size.ws_col};
}

void TtyLink::keepRestore(std::string_view bytes) { LinkSignals::keepRestore(bytes); }

void TtyLink::handBack(std::string_view bytes) {
  handedBack_ = true;
  LinkSignals::release(bytes);
  ::close(wakeRead_);
  ::close(wakeWrite_);
}
