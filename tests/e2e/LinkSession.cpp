// The harness of the links that are no terminal: vorq on a pipe pair or a
// socketpair, its bytes undone from telnet and code page 437 by the test's
// own rules and shown on a PtySession's emulator.
#include "LinkSession.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <stdexcept>

#include "ChildStart.h"
#include "console/Utf8Character.h"

namespace {

// Code page 437's glyphs, from the published table; 0x01-0x1F and 0x7F as
// the PC draws them; byte 0 and 0xFF a blank.
constexpr std::array<char32_t, 256> glyphs = [] {
  std::array<char32_t, 256> g{};
  constexpr char32_t low[32] = {' ',    0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
                                0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
                                0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};
  constexpr char32_t high[128] = {
      0xC7,   0xFC,   0xE9,   0xE2,   0xE4,   0xE0,   0xE5,   0xE7,   0xEA,   0xEB,   0xE8,   0xEF,   0xEE,
      0xEC,   0xC4,   0xC5,   0xC9,   0xE6,   0xC6,   0xF4,   0xF6,   0xF2,   0xFB,   0xF9,   0xFF,   0xD6,
      0xDC,   0xA2,   0xA3,   0xA5,   0x20A7, 0x192,  0xE1,   0xED,   0xF3,   0xFA,   0xF1,   0xD1,   0xAA,
      0xBA,   0xBF,   0x2310, 0xAC,   0xBD,   0xBC,   0xA1,   0xAB,   0xBB,   0x2591, 0x2592, 0x2593, 0x2502,
      0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
      0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
      0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
      0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x3B1,  0xDF,   0x393,  0x3C0,  0x3A3,  0x3C3,  0xB5,   0x3C4,
      0x3A6,  0x398,  0x3A9,  0x3B4,  0x221E, 0x3C6,  0x3B5,  0x2229, 0x2261, 0xB1,   0x2265, 0x2264, 0x2320,
      0x2321, 0xF7,   0x2248, 0xB0,   0x2219, 0xB7,   0x221A, 0x207F, 0xB2,   0x25A0, ' '};
  // Four steps cover all 256 entries: 0-31 from `low`, 32-126 as ASCII, 127 by hand, and 128-255
  // from `high`, whose index is the byte less 128.
  for (int i = 0; i < 32; ++i) g[i] = low[i];
  for (int i = 32; i < 127; ++i) g[i] = static_cast<char32_t>(i);
  g[127] = 0x2302;
  for (int i = 0; i < 128; ++i) g[128 + i] = high[i];
  return g;
}();

// Reads errno itself, so it has to be called straight after the call that failed.
[[noreturn]] void fail(const std::string& what) { throw std::runtime_error(what + ": " + std::to_string(errno)); }

using Clock = std::chrono::steady_clock;

}  // namespace

std::string cp437Glyph(unsigned char byte) { return std::string(encodeUtf8(glyphs[byte]).view()); }

LinkSession::LinkSession(Wire wire, Decoding decoding) : wire_(wire), decoding_(decoding) {
  // A program gone while the test writes is a failed send, not the end of the test run.
  ::signal(SIGPIPE, SIG_IGN);
  // The program's environment is built from nothing; of the test's own variables only PATH is
  // carried over.
  std::map<std::string, std::string> env = {{"TERM", "xterm-256color"}, {"COMSPEC", VORQ_COMMAND_BINARY}};
  const char* path = std::getenv("PATH");
  env["PATH"] = path ? path : "/usr/local/bin:/usr/bin:/bin";
  env["HOME"] = screen_.folder().string();
  for (const auto& [name, value] : env) environment_.push_back(name + "=" + value);
}

LinkSession::~LinkSession() {
  // Once the exit code is known the process has been reaped and its number may belong to another,
  // so it is neither killed nor waited for again.
  if (pid_ > 0 && !exitCode_) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  for (int fd : {toProgram_, fromProgram_, errorsFd_})
    if (fd >= 0) ::close(fd);
}

void LinkSession::setEnv(const std::string& name, const std::string& value) {
  // The "=" in the prefix keeps a longer name that starts the same way from being erased.
  std::erase_if(environment_, [&](const std::string& e) { return e.starts_with(name + "="); });
  environment_.push_back(name + "=" + value);
}

void LinkSession::start(const std::vector<std::string>& arguments, int socketFd) {
  int childIn = -1, childOut = -1;
  if (wire_ == Wire::pipes) {
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) fail("pipe2");
    // Pipes of one page: a peer that stops reading stops the program's writes soon.
    ::fcntl(in[1], F_SETPIPE_SZ, 4096);
    ::fcntl(out[1], F_SETPIPE_SZ, 4096);
    childIn = in[0];
    toProgram_ = in[1];
    childOut = out[1];
    fromProgram_ = out[0];
  } else {
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) fail("socketpair");
    childIn = childOut = pair[1];
    toProgram_ = pair[0];
    // A second descriptor for the same socket lets both wires be treated as two ends, each closed
    // on its own.
    fromProgram_ = ::fcntl(pair[0], F_DUPFD_CLOEXEC, 0);
  }
  int errors[2];
  if (::pipe2(errors, O_CLOEXEC) != 0) fail("pipe2");
  errorsFd_ = errors[0];

  std::vector<std::string> argv{VORQ_BINARY};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  // Both pointer arrays are built before the fork, so the child need not build them between fork
  // and execve.
  std::vector<char*> args = pointersTo(argv);
  std::vector<char*> env = pointersTo(environment_);
  std::string where = screen_.folder().string();

  pid_ = ::fork();
  if (pid_ < 0) fail("fork");
  if (pid_ == 0) {
    // An ignored signal stays ignored across execve, and the constructor has set SIGPIPE to be
    // ignored.
    resetSignalsForExec();
    ::dup2(errors[1], 2);
    if (socketFd >= 0) {
      int null = ::open("/dev/null", O_RDWR);
      ::dup2(null, 0);
      ::dup2(null, 1);
      // dup2 onto the same number does nothing and would leave close-on-exec set, so the flag is
      // cleared by hand. In the other cases dup2 makes a copy without the flag.
      if (childIn == socketFd)
        ::fcntl(socketFd, F_SETFD, 0);
      else
        ::dup2(childIn, socketFd);
    } else {
      ::dup2(childIn, 0);
      ::dup2(childOut, 1);
    }
    if (::chdir(where.c_str()) == 0) ::execve(args[0], args.data(), env.data());
    // Status 127 marks a failed chdir or execve. _exit keeps the child from running the test
    // process's exit handlers.
    _exit(127);
  }
  ::close(errors[1]);
  ::close(childIn);
  // On a socket both names hold one descriptor, which must be closed only once. The test may keep
  // no copy of the program's ends, or it would not see the output end.
  if (childOut != childIn) ::close(childOut);
  // The read loops in pump() stop when a read would block, so without O_NONBLOCK they would hang
  // on a quiet program.
  for (int fd : {toProgram_, fromProgram_, errorsFd_}) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

bool LinkSession::send(std::string_view bytes) {
  auto deadline = Clock::now() + PtySession::defaultDeadline;
  while (!bytes.empty() && Clock::now() < deadline) {
    if (toProgram_ < 0) return false;
    ssize_t done = ::send(toProgram_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    // send() works on sockets only; on a pipe it fails with ENOTSOCK and the same bytes go through
    // write().
    if (done < 0 && errno == ENOTSOCK) done = ::write(toProgram_, bytes.data(), bytes.size());
    if (done > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(done));
      continue;
    }
    if (done < 0 && errno != EAGAIN && errno != EINTR) return false;  // the program has gone
    pollfd fd{toProgram_, POLLOUT, 0};
    ::poll(&fd, 1, 10);
    // A program waiting on its own full output may not get round to its input, so output is taken
    // between attempts. With reading off, this drains only stderr and notices an exit.
    pump(std::chrono::milliseconds(0));
  }
  return bytes.empty();
}

void LinkSession::closeInput() {
  // Closing `toProgram_` would not end the input here, since `fromProgram_` keeps the same socket
  // open; shutdown ends the one direction and leaves output readable.
  if (wire_ == Wire::socket) {
    ::shutdown(toProgram_, SHUT_WR);
  } else {
    ::close(toProgram_);
    toProgram_ = -1;
  }
}

void LinkSession::closeOutput() {
  // On pipes the input stays open, so a test can still send a key that makes the program paint
  // into the closed pipe. On a socket a later send() returns false at once.
  reading_ = false;
  if (wire_ == Wire::socket) {
    // The whole socket goes: the program's writes fail, as a caller's hang-up does.
    ::shutdown(toProgram_, SHUT_RD);
    ::close(fromProgram_);
    fromProgram_ = -1;
    ::close(toProgram_);
    toProgram_ = -1;
  } else {
    ::close(fromProgram_);
    fromProgram_ = -1;
  }
}

void LinkSession::signal(int signal) {
  if (pid_ > 0 && !exitCode_) ::kill(pid_, signal);
}

void LinkSession::pump(std::chrono::milliseconds wait) {
  // poll skips a negative descriptor, so output left unread on purpose does not cut the wait
  // short.
  pollfd fds[2] = {{reading_ ? fromProgram_ : -1, POLLIN, 0}, {errorsFd_, POLLIN, 0}};
  ::poll(fds, 2, static_cast<int>(wait.count()));
  char buffer[65536];
  if (reading_ && fromProgram_ >= 0) {
    for (;;) {
      ssize_t got = ::read(fromProgram_, buffer, sizeof buffer);
      if (got <= 0) break;
      std::string_view bytes(buffer, static_cast<std::size_t>(got));
      output_ += bytes;
      decode(bytes);
    }
  }
  // Runs after the decoding, so an answer queued by this pass can go out at once; what does not
  // fit stays for the next pass.
  if (!replies_.empty() && toProgram_ >= 0) {
    ssize_t done = ::write(toProgram_, replies_.data(), replies_.size());
    if (done > 0) replies_.erase(0, static_cast<std::size_t>(done));
  }
  for (;;) {
    ssize_t got = ::read(errorsFd_, buffer, sizeof buffer);
    if (got <= 0) break;
    errors_.append(buffer, static_cast<std::size_t>(got));
  }
  if (pid_ > 0 && !exitCode_) {
    int status = 0;
    // The program may write between the last read above and its exit, so callers that see
    // `exitCode_` pump once more. Death by SIGHUP, signal 1, gives 129.
    if (::waitpid(pid_, &status, WNOHANG) == pid_)
      exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
}

void LinkSession::decode(std::string_view bytes) {
  for (char c : bytes) {
    auto b = static_cast<unsigned char>(c);
    if (!decoding_.telnet) {
      decodeData(b);
      continue;
    }
    // The state lives in members, so a command or a CR NUL split across two reads is decoded as if
    // it came whole.
    if (command_.empty()) {
      // A network terminal's CR NUL is a CR.
      bool nulOfCr = telnetAfterCr_ && b == 0;
      telnetAfterCr_ = b == '\r';
      if (b == 0xFF)
        command_ += c;
      else if (!nulOfCr)
        decodeData(b);
      continue;
    }
    command_ += c;
    // `command_` already holds the IAC, so index 1 exists from here on.
    auto verb = static_cast<unsigned char>(command_[1]);
    bool done = false;
    if (verb == 0xFF) {
      command_.clear();
      decodeData(0xFF);
      continue;
    }
    // These four verbs carry one option byte: FF FB 01 is complete at three bytes. FA runs on
    // until FF F0, and other verbs end at two.
    if (verb >= 0xFB && verb <= 0xFE)
      done = command_.size() == 3;
    else if (verb == 0xFA)
      done = command_.size() >= 4 && command_.ends_with("\xff\xf0");
    else
      done = true;
    if (done) {
      commands_.push_back(command_);
      command_.clear();
    }
  }
}

void LinkSession::decodeData(unsigned char byte) {
  std::string shown;
  if (!decoding_.cp437) {
    shown += static_cast<char>(byte);
  } else if (!escape_.empty()) {
    escape_ += static_cast<char>(byte);
    bool csi = escape_[1] == '[';
    // A sequence without "[" ends at its second byte. The size test keeps "[" itself, 0x5B, from
    // counting as the final byte of a CSI.
    if (!csi || (escape_.size() >= 3 && byte >= 0x40 && byte <= 0x7E)) {
      if (escape_ == "\x1b[=255h") doorWay_ = true;
      if (escape_ == "\x1b[=255l") doorWay_ = false;
      if (escape_ == "\x1b[<0c" && decoding_.answerCterm) replies_ += "\x1b[<0;1;3c";
      shown = escape_;
      escape_.clear();
    }
  } else if (afterNul_) {
    // Tested before the escape byte, so in DoorWay mode 00 1B shows the left arrow U+2190 and
    // starts no sequence.
    afterNul_ = false;
    shown = cp437Glyph(byte);
  } else if (byte == 0x1B) {
    escape_ = "\x1b";
  } else if (byte == 0 && doorWay_) {
    afterNul_ = true;
  } else if (byte == 0 || byte == 7 || byte == 8 || byte == 9 || byte == 10 || byte == 12 || byte == 13) {
    shown += static_cast<char>(byte);  // the bytes that act on a CTerm
  } else {
    shown = cp437Glyph(byte);
  }
  // Nothing is shown while an escape sequence is incomplete or a NUL prefix waits for its glyph.
  if (!shown.empty()) screen_.showOnTerminal(shown);
}

bool LinkSession::waitFor(const std::function<bool()>& ready, std::chrono::milliseconds deadline) {
  auto end = Clock::now() + deadline;
  for (;;) {
    if (ready()) return true;
    if (exitCode_ || Clock::now() >= end) {
      // Takes output that arrived just before the exit or the deadline, then asks one last time.
      pump(std::chrono::milliseconds(0));
      return ready();
    }
    pump(std::chrono::milliseconds(10));
  }
}

bool LinkSession::waitForText(int row, int column, std::string_view text, std::chrono::milliseconds deadline) {
  // In code page 437 each byte fills one cell, so the byte count is also the width to compare.
  return waitFor([&] { return screen_.textAt(row, column, static_cast<int>(text.size())) == text; }, deadline);
}

std::optional<int> LinkSession::waitExit(std::chrono::milliseconds deadline) {
  bool wasReading = reading_;
  // A program blocked on a full pipe could never exit, so reading is forced on unless the output
  // was closed; the caller's setting returns afterwards.
  reading_ = fromProgram_ >= 0;
  auto end = Clock::now() + deadline;
  while (!exitCode_ && Clock::now() < end) pump(std::chrono::milliseconds(10));
  pump(std::chrono::milliseconds(0));
  reading_ = wasReading;
  // Empty when the deadline passed first; the program then runs on until it ends or the destructor
  // kills it.
  return exitCode_;
}
