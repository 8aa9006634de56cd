// The end-to-end harness: a program in a pseudo-terminal, its output fed to
// libvterm, the emulator's cells read back as code page 437 bytes and PC colours.
#include "PtySession.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>
#include <vterm.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "ChildStart.h"
#include "console/Cp437.h"
#include "console/Utf8Character.h"

namespace {

// The byte whose glyph is `u`; 0 when code page 437 has no such glyph.
std::uint8_t cp437Byte(char32_t u) {
  if (u == 0) return ' ';  // a cell nothing was written to
  // A glyph outside the code page comes back as 0 and not as a space, so a test that expects a
  // blank cell does not accept it.
  return Cp437::fromUnicode(u).value_or(0);
}

// The VGA text palette, PC order.
constexpr std::array<std::uint32_t, 16> vga = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                               0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                               0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
// SGR colour order (black, red, green, yellow, blue, magenta, cyan, white) to PC order.
constexpr std::array<int, 8> ansiToPc = {0, 4, 2, 6, 1, 5, 3, 7};

// The nearest palette entry, if it is near enough to be meant as that one
// (the xterm-256 cube gives 0xAF where the palette has 0xAA).
int nearestVga(int red, int green, int blue) {
  // otherColour doubles as "nothing found yet": the first entry within the limit is taken whatever
  // its distance, and a colour near no entry returns otherColour.
  int best = otherColour;
  int bestDistance = 0;
  for (int i = 0; i < 16; ++i) {
    int dr = red - static_cast<int>(vga[i] >> 16);
    int dg = green - static_cast<int>((vga[i] >> 8) & 0xFF);
    int db = blue - static_cast<int>(vga[i] & 0xFF);
    // The limit holds for each channel by itself. 0xAF is 5 away from 0xAA and passes; 0x87 is 35
    // away from 0xAA and 50 from 0x55, so a colour with that channel matches no entry.
    if (std::abs(dr) > 0x18 || std::abs(dg) > 0x18 || std::abs(db) > 0x18) continue;
    int distance = dr * dr + dg * dg + db * db;
    if (best == otherColour || distance < bestDistance) {
      best = i;
      bestDistance = distance;
    }
  }
  return best;
}

int paletteIndex(VTermColor colour, bool foreground, bool bold) {
  // The default mark must be tested first: libvterm sets it on top of an ordinary indexed or RGB
  // value, and the tests below would turn that value into a palette number.
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&colour) : VTERM_COLOR_IS_DEFAULT_BG(&colour)) return defaultColour;
  if (VTERM_COLOR_IS_INDEXED(&colour) && colour.indexed.idx < 16) {
    int index = colour.indexed.idx;
    // A 16-colour terminal shows bold as the bright half.
    if (foreground && bold && index < 8) index += 8;
    // The low three bits choose the hue and bit 3 the bright half. Bold yellow is index 3, raised
    // to 11, and gives 6 + 8 = 14; plain red, index 1, gives 4.
    return ansiToPc[index & 7] + (index & 8);
  }
  if (VTERM_COLOR_IS_INDEXED(&colour)) {
    // xterm's 256 colours (libvterm's own table uses other cube steps).
    int index = colour.indexed.idx;
    if (index >= 232) {
      // The grey ramp climbs in steps of 10 from 8. Index 248 gives 168 (0xA8), close enough to
      // 0xAA for entry 7.
      int grey = 8 + 10 * (index - 232);
      return nearestVga(grey, grey, grey);
    }
    constexpr int steps[6] = {0x00, 0x5F, 0x87, 0xAF, 0xD7, 0xFF};
    // Only 16 to 231 get here, numbered 16 + 36 * red + 6 * green + blue. Index 124 leaves 108, so
    // the steps are 3, 0, 0, the colour is 0xAF0000, and nearestVga returns 4.
    index -= 16;
    return nearestVga(steps[index / 36], steps[(index / 6) % 6], steps[index % 6]);
  }
  return nearestVga(colour.rgb.red, colour.rgb.green, colour.rgb.blue);
}

// Reads errno when called, so it must follow the failed call directly, or errno must be set first,
// as start does with the number its child reports.
[[noreturn]] void fail(const std::string& what) { throw std::runtime_error(what + ": " + std::strerror(errno)); }

// The -1 makes a second call harmless and is also the mark by which pump, waitFor and waitExit
// know that a pipe is finished.
void closeFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

// Plain functions that libvterm can call. Each gets the session back through the user pointer
// given at registration, and being nested in PtySession they may touch its private members.
struct PtySession::Callbacks {
  // The rectangle counts from 0 and excludes its end row and end column; recordDamage turns it
  // into the 1-based positions used elsewhere.
  static int damage(VTermRect rect, void* user) {
    static_cast<PtySession*>(user)->recordDamage(rect.start_row, rect.end_row, rect.start_col, rect.end_col);
    return 1;
  }
  static int termProp(VTermProp prop, VTermValue* value, void* user) {
    if (prop == VTERM_PROP_CURSORVISIBLE) static_cast<PtySession*>(user)->cursorVisible_ = value->boolean != 0;
    return 1;
  }
  static int bell(void* user) {
    ++static_cast<PtySession*>(user)->bells_;
    return 1;
  }
  // Collects the emulator's answers to the program's queries. They are only stored here because
  // this runs inside vterm_input_write; flushReplies sends them once that call has returned.
  static void output(const char* bytes, std::size_t length, void* user) {
    static_cast<PtySession*>(user)->replies_.append(bytes, length);
  }
};

// Names each terminal setting that differs, old value then new, in hexadecimal. Equal settings
// give an empty string, so a test can compare with "" and print the result when it fails.
std::string termiosDifference(const termios& before, const termios& after) {
  std::ostringstream out;
  out << std::hex;
  auto flag = [&](const char* name, tcflag_t a, tcflag_t b) {
    if (a != b) out << name << " 0x" << a << " -> 0x" << b << "; ";
  };
  flag("c_iflag", before.c_iflag, after.c_iflag);
  flag("c_oflag", before.c_oflag, after.c_oflag);
  flag("c_cflag", before.c_cflag, after.c_cflag);
  flag("c_lflag", before.c_lflag, after.c_lflag);
  for (int i = 0; i < NCCS; ++i) {
    // The control characters are a byte type, which a stream would print as raw characters;
    // widening to int prints their numbers. The index is written in decimal, then the stream goes
    // back to hexadecimal.
    if (before.c_cc[i] != after.c_cc[i])
      out << "c_cc[" << std::dec << i << std::hex << "] 0x" << int{before.c_cc[i]} << " -> 0x" << int{after.c_cc[i]}
          << "; ";
  }
  if (cfgetispeed(&before) != cfgetispeed(&after) || cfgetospeed(&before) != cfgetospeed(&after))
    out << "speed changed; ";
  return out.str();
}

// history_ holds one list of states per cell, row after row. It has its full size before the
// emulator is set up, because damage reported from then on is stored in it.
PtySession::PtySession(int windowRows, int windowColumns)
    : windowRows_(windowRows),
      windowColumns_(windowColumns),
      history_(static_cast<std::size_t>(windowRows * windowColumns)) {
  std::string pattern = (std::filesystem::temp_directory_path() / "vorq-e2e-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) fail("mkdtemp");
  folder_ = pattern;

  // environment_ is the program's whole environment: start passes just these entries, so a
  // variable of the test run reaches the program only if it is copied here or set with setEnv.
  environment_["TERM"] = "xterm-256color";
  environment_["COLORTERM"] = "truecolor";
  environment_["COMSPEC"] = VORQ_COMMAND_BINARY;
  const char* path = std::getenv("PATH");
  environment_["PATH"] = path ? path : "/usr/local/bin:/usr/bin:/bin";
  const char* home = std::getenv("HOME");
  environment_["HOME"] = home ? home : folder_.string();

  // Static because libvterm keeps the pointer and does not copy the table, so it has to outlive
  // every session. A null entry means that event is not reported.
  static const VTermScreenCallbacks callbacks = {
      .damage = &Callbacks::damage,
      .moverect = nullptr,
      .movecursor = nullptr,
      .settermprop = &Callbacks::termProp,
      .bell = &Callbacks::bell,
      .resize = nullptr,
      .sb_pushline = nullptr,
      .sb_popline = nullptr,
  };
  vterm_ = vterm_new(windowRows_, windowColumns_);
  vterm_set_utf8(vterm_, 1);
  vterm_output_set_callback(vterm_, &Callbacks::output, this);
  screen_ = vterm_obtain_screen(vterm_);
  state_ = vterm_obtain_state(vterm_);
  vterm_screen_set_callbacks(screen_, &callbacks, this);
  vterm_screen_reset(screen_, 1);
}

PtySession::~PtySession() {
  if (running()) {
    // With job control pid_ is only the process that waits for the program. Killing that one alone
    // would leave the program running, so the program is killed first.
    if (programPid_ != pid_) ::kill(programPid_, SIGKILL);
    ::kill(pid_, SIGKILL);
    // Blocks until the killed child is collected, so no zombie stays behind for the rest of the
    // test run.
    reap(true);
  }
  closeFd(master_);
  closeFd(stdoutPipe_);
  closeFd(stderrPipe_);
  vterm_free(vterm_);
  // With an error code remove_all reports a failure instead of throwing it, which a destructor
  // must not let out.
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

void PtySession::writeFile(const std::string& name, std::string_view bytes) const {
  std::ofstream file(folder_ / name, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // An open that failed leaves the stream in a failed state too, so this one test covers both the
  // open and the write.
  if (!file) throw std::runtime_error("cannot write fixture " + name);
}

void PtySession::copyDemoFiles() const {
  // Copies the regular files at the top of the demo folder and replaces those of the same name, so
  // a test that wants its own version must write it after this call.
  for (const auto& entry : std::filesystem::directory_iterator(VORQ_DEMO_DIR)) {
    if (entry.is_regular_file())
      std::filesystem::copy_file(entry.path(), folder_ / entry.path().filename(),
                                 std::filesystem::copy_options::overwrite_existing);
  }
}

// Takes effect only before start, which builds the program's environment from the map once.
void PtySession::setEnv(const std::string& name, const std::string& value) { environment_[name] = value; }

void PtySession::unsetEnv(const std::string& name) { environment_.erase(name); }

void PtySession::presetCursor(int row, int column) {
  feedTerminal("\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H");
  // The sequence went through feedTerminal, which records it in output_; clearing keeps it from
  // counting as output of the program.
  output_.clear();
}

void PtySession::start(std::vector<std::string> argv) {
  if (pid_ > 0) throw std::logic_error("PtySession started twice");
  winsize size{};
  size.ws_row = static_cast<unsigned short>(windowRows_);
  size.ws_col = static_cast<unsigned short>(windowColumns_);
  int slave = -1;
  if (::openpty(&master_, &slave, nullptr, nullptr, &size) < 0) fail("openpty");
  // Taken before the fork, so these are the settings the program finds, ready to compare with
  // settingsNow.
  if (::tcgetattr(master_, &settingsBefore_) < 0) fail("tcgetattr");

  int outPipe[2] = {-1, -1};
  int errPipe[2] = {-1, -1};
  if (stdoutToPipe_ && ::pipe2(outPipe, O_CLOEXEC) < 0) fail("pipe");
  if (stderrToPipe_ && ::pipe2(errPipe, O_CLOEXEC) < 0) fail("pipe");
  // Tells a failed exec from a good one. The write end closes by itself on a successful exec, so
  // the parent reads end of file; on failure execProgram writes its errno first. The read ends
  // only when no copy of the write end is open, hence the closes in the parent and in the waiting
  // process.
  int execReport[2];
  if (::pipe2(execReport, O_CLOEXEC) < 0) fail("pipe");
  int pidReport[2] = {-1, -1};
  if (jobControl_ && ::pipe2(pidReport, O_CLOEXEC) < 0) fail("pipe");

  // Everything the child needs is built before fork.
  std::vector<char*> args = pointersTo(argv);
  std::vector<std::string> entries;
  for (const auto& [name, value] : environment_) entries.push_back(name + "=" + value);
  std::vector<char*> env = pointersTo(entries);
  std::string where = folder_.string();

  pid_ = ::fork();
  if (pid_ < 0) fail("fork");
  if (pid_ == 0) {
    resetSignalsForExec();
    for (const auto& [resource, value] : limits_) {
      // Sets the soft and the hard limit alike, so an unprivileged program cannot raise its limit
      // again.
      rlimit limit{value, value};
      ::setrlimit(static_cast<__rlimit_resource_t>(resource), &limit);
    }
    ::close(master_);
    // Starts a new session with the terminal as its controlling terminal and as descriptors 0, 1
    // and 2. Failures leave through _exit, so the test process's exit handlers and buffered
    // output, copied by fork, do not run a second time.
    if (::login_tty(slave) < 0) _exit(126);
    if (!jobControl_) execProgram(args.data(), env.data(), where.c_str(), outPipe[1], errPipe[1], execReport[1]);
    // As a shell does: the job's own group, made the terminal's foreground
    // before the program starts; then the wait for its end.
    int go[2];
    // Holds the program back until its group is in the foreground. Nothing is sent through this
    // pipe: closing the last write end is the signal, which is why the program closes its own copy
    // before it reads. Both sides call setpgid, so the group exists whichever runs first.
    if (::pipe2(go, O_CLOEXEC) < 0) _exit(126);
    pid_t program = ::fork();
    if (program < 0) _exit(126);
    if (program == 0) {
      ::setpgid(0, 0);
      ::close(go[1]);
      char byte;
      while (::read(go[0], &byte, 1) < 0 && errno == EINTR) {}
      execProgram(args.data(), env.data(), where.c_str(), outPipe[1], errPipe[1], execReport[1]);
    }
    ::setpgid(program, program);
    ::tcsetpgrp(0, program);
    // The test knows only the waiting process by its fork, so the program's own number has to be
    // sent to it for signals and /proc.
    ssize_t ignored = ::write(pidReport[1], &program, sizeof program);
    (void)ignored;
    ::close(go[1]);
    ::close(execReport[1]);
    int status = 0;
    while (::waitpid(program, &status, 0) < 0 && errno == EINTR) {}
    // Passes the program's end on in the form reap uses: a program killed by signal 9 makes this
    // process exit with 137, the same code reap records without job control.
    _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
  }
  programPid_ = pid_;
  if (jobControl_) {
    ::close(pidReport[1]);
    pid_t program = -1;
    if (::read(pidReport[0], &program, sizeof program) == static_cast<ssize_t>(sizeof program)) programPid_ = program;
    ::close(pidReport[0]);
  }
  ::close(slave);
  ::close(execReport[1]);
  if (stdoutToPipe_) {
    ::close(outPipe[1]);
    stdoutPipe_ = outPipe[0];
  }
  if (stderrToPipe_) {
    ::close(errPipe[1]);
    stderrPipe_ = errPipe[0];
  }
  int error = 0;
  ssize_t got = ::read(execReport[0], &error, sizeof error);
  ::close(execReport[0]);
  // A whole int means that chdir or exec failed. The child is collected before the exception, and
  // errno is set afterwards because waitpid may change it.
  if (got == static_cast<ssize_t>(sizeof error)) {
    reap(true);
    errno = error;
    fail("cannot start " + argv[0]);
  }
  // readInto reads until nothing is left, so without O_NONBLOCK its last read would hang.
  for (int fd : {master_, stdoutPipe_, stderrPipe_}) {
    if (fd >= 0) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  }
  masterOpen_ = true;
  // Replies the emulator gave before the start were kept, since flushReplies sends nothing while
  // masterOpen_ is false; they go out now.
  flushReplies();
}

// Runs in the child and does not return: it becomes the program or exits with 127. It must follow
// login_tty, whose descriptors 0 to 2 it partly replaces.
void PtySession::execProgram(char* const* args, char* const* env, const char* where, int outPipe, int errPipe,
                             int execReport) const {
  if (stdinFromNull_) {
    int null = ::open("/dev/null", O_RDONLY);
    ::dup2(null, 0);
    ::close(null);
  }
  // The copy made by dup2 is not close-on-exec, so it stays open in the program while the original
  // pipe descriptors close.
  if (stdoutToPipe_) ::dup2(outPipe, 1);
  if (stderrToPipe_) ::dup2(errPipe, 2);
  // The folder is changed first, so a relative args[0] is looked up from the session's folder.
  // PATH is not searched.
  if (::chdir(where) == 0) ::execve(args[0], args, env);
  int error = errno;
  ssize_t ignored = ::write(execReport, &error, sizeof error);
  (void)ignored;
  _exit(127);
}

void PtySession::send(std::string_view bytes) { writeAll(bytes); }

// Shows bytes on the emulator alone: they do not enter output_, and any reply they cause is
// dropped so the program never receives it as input.
void PtySession::showOnTerminal(std::string_view bytes) {
  vterm_input_write(vterm_, bytes.data(), bytes.size());
  replies_.clear();
}

void PtySession::resize(int windowRows, int windowColumns) {
  std::vector<std::vector<ShownCell>> history(static_cast<std::size_t>(windowRows * windowColumns));
  // Cells present in both sizes keep their history under the new width: going from 80 to 100
  // columns, cell (2, 1) lands at index 100. Cells cut off lose theirs, and new ones start empty.
  for (int r = 1; r <= std::min(windowRows, windowRows_); ++r)
    for (int c = 1; c <= std::min(windowColumns, windowColumns_); ++c)
      history[static_cast<std::size_t>((r - 1) * windowColumns + (c - 1))] = std::move(history_[historyIndex(r, c)]);
  // What the emulator reports while it changes size is no state the program showed.
  resizing_ = true;
  vterm_set_size(vterm_, windowRows, windowColumns);
  resizing_ = false;
  history_ = std::move(history);
  windowRows_ = windowRows;
  windowColumns_ = windowColumns;
  winsize size{};
  size.ws_row = static_cast<unsigned short>(windowRows);
  size.ws_col = static_cast<unsigned short>(windowColumns);
  // The kernel tells the foreground group of the new size, so this comes last: the emulator and
  // history_ are ready before the program can redraw. Before start there is no terminal, and start
  // uses the stored size.
  if (master_ >= 0 && ::ioctl(master_, TIOCSWINSZ, &size) < 0) fail("TIOCSWINSZ");
}

void PtySession::sendSignal(int signal) {
  if (running() && ::kill(programPid_, signal) < 0) fail("kill");
}

bool PtySession::programStopped() const {
  if (!running()) return false;
  std::ifstream stat("/proc/" + std::to_string(programPid_) + "/stat");
  std::string line;
  std::getline(stat, line);
  // The name in parentheses may itself hold spaces and parentheses, so the state is found from the
  // last one: in "42 (a b) T 1" it is at 7 and the state at 9. A vanished process gives an empty
  // line and false.
  std::size_t end = line.rfind(')');
  return end != std::string::npos && end + 2 < line.size() && line[end + 2] == 'T';
}

// Writes two glyphs from the last column of row 1, which changes the emulator's screen, with the
// cursor saved before and restored after. The literals are split because a digit right after \x1b
// would be read as part of the hex escape.
bool PtySession::autoWrapProbe() {
  // With auto-wrap off the second glyph takes the place of the first.
  std::string probe =
      "\x1b"
      "7\x1b[1;" +
      std::to_string(windowColumns_) +
      "HAB\x1b"
      "8";
  vterm_input_write(vterm_, probe.data(), probe.size());
  return cell(1, windowColumns_).ch == 'A';
}

void PtySession::writeAll(std::string_view bytes) {
  // One deadline for the whole text, not for each write, so a program that reads a byte now and
  // then cannot stretch it.
  auto deadline = std::chrono::steady_clock::now() + defaultDeadline;
  while (!bytes.empty() && masterOpen_) {
    ssize_t n = ::write(master_, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      // The program is not reading; keep its output flowing so it can.
      if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("the program does not read its keys");
      pump(std::chrono::milliseconds(10));
    } else {
      // The terminal takes no more input, as after the program's end; the remaining bytes are
      // dropped without an error.
      masterOpen_ = false;
    }
  }
}

void PtySession::feedTerminal(std::string_view bytes) {
  output_.append(bytes);
  vterm_input_write(vterm_, bytes.data(), bytes.size());
  flushReplies();
}

void PtySession::releaseReplies() {
  holdingReplies_ = false;
  flushReplies();
}

void PtySession::flushReplies() {
  if (replies_.empty() || !masterOpen_ || holdingReplies_) return;
  std::string pending;
  // Emptied before writing, because writeAll may pump, feed the emulator and come back here;
  // replies still in place would then be sent twice.
  pending.swap(replies_);
  writeAll(pending);
}

// Reads all that is there now. True means the descriptor may bring more later, false that it is
// finished. With toTerminal set the sink stays untouched.
bool PtySession::readInto(int fd, std::string& sink, bool toTerminal) {
  char buffer[4096];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      std::string_view bytes(buffer, static_cast<std::size_t>(n));
      if (toTerminal)
        feedTerminal(bytes);
      else
        sink.append(bytes);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return true;
    return false;  // end of file, or EIO once no process holds the terminal side
  }
}

void PtySession::pump(std::chrono::milliseconds wait) {
  std::vector<pollfd> fds;
  if (masterOpen_) fds.push_back({master_, POLLIN, 0});
  if (stdoutPipe_ >= 0) fds.push_back({stdoutPipe_, POLLIN, 0});
  if (stderrPipe_ >= 0) fds.push_back({stderrPipe_, POLLIN, 0});
  // Nothing left to read: only the process's end is awaited, checked in short steps.
  int timeout = fds.empty() ? 10 : static_cast<int>(wait.count());
  if (::poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR) fail("poll");
  for (const pollfd& p : fds) {
    // A hang-up or error also sets revents, though only POLLIN was asked for, so a closed end is
    // read and found finished here.
    if (p.revents == 0) continue;
    if (p.fd == master_) {
      std::string unused;
      // Only the flag changes; master_ itself stays open until the destructor, so settingsNow
      // works after the program has ended.
      masterOpen_ = readInto(master_, unused, true);
    } else if (p.fd == stdoutPipe_) {
      if (!readInto(stdoutPipe_, capturedStdout_, false)) closeFd(stdoutPipe_);
    } else if (p.fd == stderrPipe_) {
      if (!readInto(stderrPipe_, capturedStderr_, false)) closeFd(stderrPipe_);
    }
  }
  reap(false);
}

void PtySession::reap(bool block) {
  if (!running()) return;
  int status = 0;
  pid_t done = ::waitpid(pid_, &status, block ? 0 : WNOHANG);
  // 0 means the child is still running, and exitCode_ stays empty.
  if (done != pid_) return;
  exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool PtySession::waitFor(const std::function<bool()>& ready, std::chrono::milliseconds deadline) {
  auto until = std::chrono::steady_clock::now() + deadline;
  while (!ready()) {
    bool drained = !masterOpen_ && stdoutPipe_ < 0 && stderrPipe_ < 0;
    auto now = std::chrono::steady_clock::now();
    // Once the program has ended and its streams are read out nothing can change any more, so the
    // wait stops before the deadline. The condition is asked a last time for the answer.
    if ((drained && !running()) || now >= until) return ready();
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - now);
    // Steps of at most 100 ms, because the process's end or a file the condition looks at wakes no
    // poll.
    pump(std::min(left, std::chrono::milliseconds(100)));
  }
  return true;
}

bool PtySession::waitForText(int row, int column, std::string_view text, std::chrono::milliseconds deadline) {
  int length = static_cast<int>(text.size());
  return waitFor([&] { return textAt(row, column, length) == text; }, deadline);
}

std::optional<int> PtySession::waitExit(std::chrono::milliseconds deadline) {
  // Waits for the streams as well as the process, so the last output is on the screen when a test
  // looks. The result is empty if the program still runs at the deadline.
  waitFor([&] { return !running() && !masterOpen_ && stdoutPipe_ < 0 && stderrPipe_ < 0; }, deadline);
  return exitCode_;
}

void PtySession::recordDamage(int startRow, int endRow, int startColumn, int endColumn) {
  if (resizing_) return;
  for (int r = startRow; r < endRow; ++r) {
    for (int c = startColumn; c < endColumn; ++c) {
      auto& states = history_[historyIndex(r + 1, c + 1)];
      ShownCell now = readCell(r + 1, c + 1);
      // Only changes are kept: writing the same cell again adds nothing, while A, B, A leaves
      // three states. This lets a test see what was shown only briefly.
      if (states.empty() || states.back() != now) states.push_back(now);
    }
  }
}

ShownCell PtySession::readCell(int row, int column) const {
  VTermScreenCell c{};
  vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &c);
  ShownCell shown;
  shown.ch = cp437Byte(c.chars[0]);
  shown.foreground = paletteIndex(c.fg, true, c.attrs.bold);
  shown.background = paletteIndex(c.bg, false, false);
  // Swapped after the colours are worked out, so bold brightens the text colour first and reverse
  // video then shows that bright colour as the background.
  if (c.attrs.reverse) std::swap(shown.foreground, shown.background);
  shown.blink = c.attrs.blink != 0;
  return shown;
}

ShownCell PtySession::cell(int row, int column) const {
  if (row < 1 || row > windowRows_ || column < 1 || column > windowColumns_)
    throw std::out_of_range("cell off the screen");
  return readCell(row, column);
}

std::string PtySession::textAt(int row, int column, int length) const {
  std::string text;
  // Stops at the right edge: 5 characters from column 78 of 80 give 3, so waitForText can never
  // match a text that runs over the edge.
  for (int c = column; c < column + length && c <= windowColumns_; ++c) text += static_cast<char>(cell(row, c).ch);
  return text;
}

ScreenPosition PtySession::cursor() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(state_, &pos);
  return {pos.row + 1, pos.col + 1};
}

// The reference points into history_, which resize replaces; fetch it again after a resize.
const std::vector<ShownCell>& PtySession::cellHistory(int row, int column) const {
  if (row < 1 || row > windowRows_ || column < 1 || column > windowColumns_)
    throw std::out_of_range("cell off the screen");
  return history_[historyIndex(row, column)];
}

// Checks the attributes the next character would get, not those of any cell, so it shows whether
// the program put its colours back.
bool PtySession::penIsDefault() const {
  VTermValue value{};
  vterm_state_get_penattr(state_, VTERM_ATTR_FOREGROUND, &value);
  if (!VTERM_COLOR_IS_DEFAULT_FG(&value.color)) return false;
  vterm_state_get_penattr(state_, VTERM_ATTR_BACKGROUND, &value);
  if (!VTERM_COLOR_IS_DEFAULT_BG(&value.color)) return false;
  for (VTermAttr flag : {VTERM_ATTR_BOLD, VTERM_ATTR_BLINK, VTERM_ATTR_REVERSE, VTERM_ATTR_ITALIC}) {
    vterm_state_get_penattr(state_, flag, &value);
    if (value.boolean) return false;
  }
  return true;
}

termios PtySession::settingsNow() const {
  termios now{};
  if (master_ < 0 || ::tcgetattr(master_, &now) < 0) fail("tcgetattr");
  return now;
}

std::string PtySession::dump() const {
  std::string out = "screen (cursor at ";
  ScreenPosition at = cursor();
  out += std::to_string(at.row) + ", " + std::to_string(at.column) + (cursorVisible_ ? ", shown" : ", hidden");
  out += exitCode_ ? "; exited " + std::to_string(*exitCode_) + "):\n" : "):\n";
  for (int r = 1; r <= windowRows_; ++r) {
    out += (r < 10 ? " " : "") + std::to_string(r) + " |";
    for (int c = 1; c <= windowColumns_; ++c) {
      VTermScreenCell cell{};
      vterm_screen_get_cell(screen_, VTermPos{r - 1, c - 1}, &cell);
      // Prints the emulator's own character, not the code page byte, so a glyph that cell reports
      // as 0 can still be read in a failure message.
      appendUtf8(out, cell.chars[0] == 0 ? U' ' : cell.chars[0]);
    }
    out += "|\n";
  }
  return out;
}

std::string PtySession::colourDump() const {
  std::string out = "foreground colours:\n";
  for (int r = 1; r <= windowRows_; ++r) {
    out += (r < 10 ? " " : "") + std::to_string(r) + " |";
    for (int c = 1; c <= windowColumns_; ++c) {
      int fg = cell(r, c).foreground;
      // The two marks are sorted out first, so only 0 to 15 is used as an index into the digits.
      out += fg == defaultColour ? '.' : fg == otherColour ? '?' : "0123456789ABCDEF"[fg];
    }
    out += "|\n";
  }
  return out;
}
