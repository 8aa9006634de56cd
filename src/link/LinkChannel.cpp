// The byte channel of every link. A write that the far end cannot take now
// waits in poll for room and for input together, reading the input meanwhile:
// a relay such as websocketd writes our input with blocking writes, so a
// program that stopped reading while its own output is stuck would wedge both.
#include "link/LinkChannel.h"

#include <limits.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>

namespace {

bool isSocket(int fd) {
  struct stat status {};
  return ::fstat(fd, &status) == 0 && S_ISSOCK(status.st_mode);
}

}  // namespace

LinkChannel::LinkChannel(int inFd, int outFd, void (*beforeHangUp)(), bool telnet, bool askTerminal)
    : inFd_(inFd), outFd_(outFd), socket_(isSocket(outFd)), beforeHangUp_(beforeHangUp) {
  if (telnet) outbox_ = telnet_.emplace(askTerminal).opening();
}

void LinkChannel::awaitFarEnd(std::chrono::milliseconds limit) {
  std::lock_guard lock(mutex_);
  if (!telnet_) return;
  flush();
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!(telnet_->farEnd().typeSettled && telnet_->farEnd().sizeSettled) && inbox_.size() < inboxLimit) {
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return;
    pollfd fd{inFd_, POLLIN, 0};
    int n = ::poll(&fd, 1, static_cast<int>(left.count()));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) hangUp();
    if (n == 0) return;
    readOnce();
    flush();
  }
}

std::optional<TelnetCodec::FarEnd> LinkChannel::farEnd() {
  std::lock_guard lock(mutex_);
  if (!telnet_) return std::nullopt;
  return telnet_->farEnd();
}

void LinkChannel::send(std::string_view bytes) {
  std::lock_guard lock(mutex_);
  if (telnet_)
    telnet_->encode(bytes, outbox_);
  else
    outbox_ += bytes;
  flush();
}

void LinkChannel::flush() {
  // Answers to the far end that come in meanwhile join the outbox behind.
  std::size_t sent = 0;
  while (sent < outbox_.size()) {
    if (std::size_t done = writeOnce(std::string_view(outbox_).substr(sent)); done > 0) {
      sent += done;
      continue;
    }
    bool reading = inbox_.size() < inboxLimit;
    pollfd fds[2] = {{outFd_, POLLOUT, 0}, {inFd_, POLLIN, 0}};
    int n = ::poll(fds, reading ? 2 : 1, -1);
    if (n < 0) {
      if (errno == EINTR) continue;
      hangUp();
    }
    if ((fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) hangUp();
    if (reading && fds[1].revents != 0) readOnce();
  }
  outbox_.clear();
}

bool LinkChannel::receive() {
  std::lock_guard lock(mutex_);
  if (inbox_.size() >= inboxLimit) return false;
  bool read = readOnce();
  if (!outbox_.empty()) flush();
  return read;
}

void LinkChannel::takeInput(std::string& into) {
  std::lock_guard lock(mutex_);
  into += inbox_;
  inbox_.clear();
}

bool LinkChannel::hasInput() {
  std::lock_guard lock(mutex_);
  return !inbox_.empty();
}

bool LinkChannel::readOnce() {
  // Asked first, so that a read never waits: another thread may have taken
  // what an earlier poll saw.
  pollfd fd{inFd_, POLLIN, 0};
  if (::poll(&fd, 1, 0) <= 0) return false;
  if ((fd.revents & POLLIN) == 0) {
    if ((fd.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) hangUp();
    return false;
  }
  ssize_t got = ::read(inFd_, buffer_, sizeof buffer_);
  if (got < 0 && (errno == EINTR || errno == EAGAIN)) return false;
  if (got <= 0) hangUp();  // end of input, a reset connection, EIO: the far end is gone
  std::string_view bytes(buffer_, static_cast<std::size_t>(got));
  if (telnet_)
    telnet_->decode(bytes, inbox_, outbox_);
  else
    inbox_ += bytes;
  return true;
}

std::size_t LinkChannel::writeOnce(std::string_view bytes) {
  for (;;) {
    ssize_t done;
    if (socket_) {
      done = ::send(outFd_, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    } else {
      // A pipe with room takes PIPE_BUF bytes at once without blocking.
      pollfd fd{outFd_, POLLOUT, 0};
      int n = ::poll(&fd, 1, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return 0;
      if ((fd.revents & POLLOUT) == 0) hangUp();
      done = ::write(outFd_, bytes.data(), std::min<std::size_t>(bytes.size(), PIPE_BUF));
    }
    if (done > 0) return static_cast<std::size_t>(done);
    if (done < 0 && errno == EINTR) continue;
    if (done < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
    hangUp();  // EPIPE, ECONNRESET, EIO
  }
}

void LinkChannel::hangUp() {
  if (beforeHangUp_) beforeHangUp_();
  ::signal(SIGHUP, SIG_DFL);
  sigset_t hup;
  sigemptyset(&hup);
  sigaddset(&hup, SIGHUP);
  ::pthread_sigmask(SIG_UNBLOCK, &hup, nullptr);
  ::raise(SIGHUP);
  std::_Exit(128 + SIGHUP);
}
