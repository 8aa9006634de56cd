// The Terminal on a pseudo-terminal: raw mode and its restore, the cursor
// report, keys typed ahead, the paint, the notice on a small window, the break
// check, the take-over on SIGCONT, hang-up.
#include "console/Terminal.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <future>
#include <string>

namespace {

/// A pseudo-terminal pair; the test plays the user's terminal on the master side.
class Pty {
 public:
  Pty() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
    slave_ = ::open(::ptsname(master_), O_RDWR | O_NOCTTY);
    resize(25, 80);
    // Canonical mode without echo: the test's keys are not echoed back into the output.
    termios t{};
    ::tcgetattr(slave_, &t);
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    ::tcsetattr(slave_, TCSANOW, &t);
  }
  ~Pty() {
    if (slave_ >= 0) ::close(slave_);
    if (master_ >= 0) ::close(master_);
  }
  bool ok() const { return master_ >= 0 && slave_ >= 0; }
  int slave() const { return slave_; }
  void closeMaster() {
    ::close(master_);
    master_ = -1;
  }
  void type(std::string_view bytes) {
    ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  void resize(int rows, int columns) {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    ::ioctl(master_, TIOCSWINSZ, &size);
  }
  /// What the program sends, up to and including `end`; bytes reach the
  /// master side a moment after they were written, so this waits for `end`
  /// (a generous deadline, as a test failure's limit only).
  std::string until(std::string_view end) {
    std::string out;
    char buffer[4096];
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!std::string_view(out).ends_with(end) && std::chrono::steady_clock::now() < deadline) {
      pollfd fd{master_, POLLIN, 0};
      if (::poll(&fd, 1, 100) <= 0 || (fd.revents & POLLIN) == 0) continue;
      ssize_t got = ::read(master_, buffer, sizeof buffer);
      if (got <= 0) break;
      out.append(buffer, static_cast<std::size_t>(got));
    }
    return out;
  }
  /// What the program sent before a bell rung now (the bell marks the end).
  std::string sent(Terminal& terminal) {
    terminal.bell();
    std::string out = until("\a");
    if (!out.empty()) out.pop_back();
    return out;
  }
  termios settings() const {
    termios t{};
    ::tcgetattr(slave_, &t);
    return t;
  }

 private:
  int master_ = -1;
  int slave_ = -1;
};

bool sameSettings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag && a.c_cflag == b.c_cflag;
}

TEST(Terminal, AttachedNeedsTwoTerminals) {
  Pty pty;
  ASSERT_TRUE(pty.ok());
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  EXPECT_TRUE(Terminal::attached(pty.slave(), pty.slave()));
  EXPECT_FALSE(Terminal::attached(pipeFds[0], pty.slave()));
  EXPECT_FALSE(Terminal::attached(pty.slave(), pipeFds[1]));
  ::close(pipeFds[0]);
  ::close(pipeFds[1]);
}

// The user's terminal answers the position question with keys typed around
// the answer; all of them come out as keys, and the answer does not.
TEST(Terminal, LearnsTheCursorAndKeepsKeysTypedMeanwhile) {
  Pty pty;
  ASSERT_TRUE(pty.ok());
  termios before = pty.settings();
  pty.type("ab\x1b[30;90R\xc3\xa9\x1b[D");
  {
    Terminal terminal(pty.slave(), pty.slave(), "xterm-256color", "");
    pty.type("\r");  // under the old settings it would have turned into LF
    EXPECT_EQ(terminal.startCursor(), (Position{25, 80}));
    EXPECT_EQ(pty.sent(terminal), "\x1b[6n") << "a question, and no mode before the first paint";
    termios raw = pty.settings();
    EXPECT_EQ(raw.c_lflag & (ECHO | ICANON | ISIG | IEXTEN), 0u);
    EXPECT_EQ(raw.c_iflag & (ICRNL | IXON | INLCR | IGNCR), 0u);
    EXPECT_EQ(raw.c_oflag & OPOST, 0u);
    std::string keys;
    for (int i = 0; i < 5; ++i) {
      Key k = terminal.nextKey();
      keys += std::to_string(k.byte) + (k.leftArrow ? "< " : " ");
    }
    EXPECT_EQ(keys, "97 98 130 0< 13 ");
  }
  EXPECT_TRUE(sameSettings(pty.settings(), before));
}

// The first paint shows the model whole; the next only what changed; the end
// leaves plain colours and the cursor shown where the model had it.
TEST(Terminal, PaintsAndHandsTheTerminalBack) {
  Pty pty;
  ASSERT_TRUE(pty.ok());
  pty.type("\x1b[3;4R");
  termios before = pty.settings();
  {
    Terminal terminal(pty.slave(), pty.slave(), "xterm", "truecolor");
    pty.sent(terminal);
    Grid grid;
    grid.at(1, 1) = Cell{0xC4, 0x0C};
    terminal.present(grid, {1, 2}, false, allRows);
    // Wrap off, and the whole terminal cleared, whatever it showed beyond 80x25;
    // then every cell: the screen erased in black, and the one cell that is not blank.
    EXPECT_EQ(pty.sent(terminal),
              "\x1b[?7l\x1b[0m\x1b[2J"
              "\x1b[?25l\x1b[0;38;2;170;170;170;48;2;0;0;0m\x1b[2J\x1b[H\x1b[38;2;255;85;85m\u2500");
    grid.at(7, 9) = Cell{'x', 0x0C};
    terminal.present(grid, {7, 10}, true, rowBit(7));
    EXPECT_EQ(pty.sent(terminal), "\x1b[7;9Hx\x1b[?25h");
  }
  // The cursor stands after the x on row 7, the lowest row that shows
  // anything: the shell's prompt starts on row 8.
  EXPECT_EQ(pty.until("\x1b[?25h"), "\x1b[0m\x1b[?7h\x1b[8;1H\x1b[?25h");
  EXPECT_TRUE(sameSettings(pty.settings(), before));
}

// Where the shell's prompt goes at the end: column 1 of a line with nothing
// on it, below all that the screen shows.
TEST(Terminal, EndsWithThePromptsLineBelowEverythingShown) {
  struct Case {
    const char* name;
    RowMask filled;
    Position cursor;
    Position end;
  };
  const RowMask top = rowBit(1) | rowBit(2);
  const Case cases[] = {
      {"an empty screen keeps the cursor at column 1", 0, {1, 1}, {1, 1}},
      {"after a text on the cursor's row: the next row", rowBit(7), {7, 40}, {8, 1}},
      {"at column 1 of a blank row below the texts: that row", top, {16, 1}, {16, 1}},
      {"at column 1 of a row that shows something: the next row", rowBit(16), {16, 1}, {17, 1}},
      {"texts below the cursor: below them", top | rowBit(20), {5, 3}, {21, 1}},
      {"at column 1 with texts below: below them", rowBit(20), {5, 1}, {21, 1}},
      {"the last row shows something: below the grid", rowBit(25), {3, 1}, {26, 1}},
      {"the cursor after a text on the last row: below the grid", rowBit(25), {25, 10}, {26, 1}},
  };
  for (const Case& c : cases) EXPECT_EQ(Terminal::endPosition(c.filled, c.cursor), c.end) << c.name;
}

// Blanks on black are nothing; a blank on a colour, or any glyph, is
// something; a last row that shows something ends with CR LF below the grid.
TEST(Terminal, HandsBackBelowTheGridWhenTheLastRowShowsSomething) {
  struct Case {
    const char* name;
    Cell cell;
    std::string_view end;
  };
  const Case cases[] = {
      {"a glyph", Cell{'x', 7}, "\x1b[25;1H\r\n"},
      {"a blank on blue", Cell{' ', 0x17}, "\x1b[25;1H\r\n"},
      {"a blank on black, blinking", Cell{' ', 0x87}, "\x1b[3;1H"},
      {"byte 0", Cell{0, 7}, "\x1b[3;1H"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pty pty;
    ASSERT_TRUE(pty.ok());
    pty.type("\x1b[1;1R");
    {
      Terminal terminal(pty.slave(), pty.slave(), "xterm", "");
      Grid grid;
      grid.at(25, 40) = c.cell;
      terminal.present(grid, {3, 1}, false, allRows);
      pty.sent(terminal);
    }
    EXPECT_EQ(pty.until("\x1b[?25h"), "\x1b[0m\x1b[?7h" + std::string(c.end) + "\x1b[?25h");
  }
}

TEST(Terminal, ShowsANoticeOnASmallWindowAndTheGridAgainAfter) {
  Pty pty;
  ASSERT_TRUE(pty.ok());
  pty.type("\x1b[1;1R");
  Terminal terminal(pty.slave(), pty.slave(), "xterm-256color", "");
  Grid grid;
  grid.at(2, 2) = Cell{'Q', 7};
  terminal.present(grid, {1, 1}, false, allRows);
  pty.sent(terminal);

  pty.resize(20, 60);
  std::raise(SIGWINCH);
  grid.at(3, 3) = Cell{'R', 7};
  terminal.present(grid, {1, 1}, false, rowBit(3));
  std::string notice = pty.sent(terminal);
  EXPECT_NE(notice.find("Needs 80x25"), std::string::npos) << testing::PrintToString(notice);
  EXPECT_EQ(notice.find('R'), std::string::npos);

  pty.resize(30, 100);
  std::raise(SIGWINCH);
  grid.at(4, 4) = Cell{'S', 7};
  terminal.present(grid, {1, 1}, false, rowBit(4));
  std::string again = pty.sent(terminal);
  // The whole grid again: rows 2 and 3 were not marked by this paint.
  for (char c : {'Q', 'R', 'S'}) EXPECT_NE(again.find(c), std::string::npos) << c;
}

// Shrunk while the grid shows: the notice hands the modes back first, and
// ended while it shows, the prompt goes on the line below the notice.
TEST(Terminal, HandsBackBelowTheNotice) {
  Pty pty;
  ASSERT_TRUE(pty.ok());
  pty.type("\x1b[1;1R");
  {
    Terminal terminal(pty.slave(), pty.slave(), "xterm", "");
    Grid grid;
    grid.at(20, 1) = Cell{'Q', 7};
    terminal.present(grid, {21, 5}, false, allRows);
    pty.sent(terminal);
    pty.resize(20, 60);
    std::raise(SIGWINCH);
    terminal.present(grid, {21, 5}, false, 0);
    std::string notice = pty.sent(terminal);
    EXPECT_TRUE(notice.starts_with("\x1b[0m\x1b[?7h\x1b[?25h\x1b[8;25;80t\x1b[0m\x1b[2J"))
        << testing::PrintToString(notice);
    ASSERT_NE(notice.find("Needs 80x25"), std::string::npos);
  }
  EXPECT_EQ(pty.until("\x1b[3;1H"), "\x1b[3;1H") << "nothing to undo, the prompt below the notice's two lines";
}

// While the notice shows, a typed key waits; it comes once the grid is back.
TEST(Terminal, HoldsTheKeysWhileTheWindowIsTooSmall) {
  Pty pty;
  ASSERT_TRUE(pty.ok());
  pty.type("\x1b[1;1R");
  Terminal terminal(pty.slave(), pty.slave(), "xterm", "");
  Grid grid;
  terminal.present(grid, {1, 1}, false, allRows);
  pty.sent(terminal);

  pty.resize(20, 60);
  std::raise(SIGWINCH);
  terminal.present(grid, {1, 1}, false, 0);
  ASSERT_NE(pty.sent(terminal).find("Needs 80x25"), std::string::npos);
  pty.type("\r");
  auto key = std::async(std::launch::async, [&] { return terminal.nextKey(); });
  EXPECT_EQ(key.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout)
      << "a key was handed out while the notice showed";

  pty.resize(25, 80);
  std::raise(SIGWINCH);
  ASSERT_EQ(key.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(key.get().byte, 13);
}

// The break check reads what came, takes the first Ctrl-C of it and leaves
// every other byte a key, in order; a Ctrl-C read before is an ordinary key.
TEST(Terminal, TakesTheFirstNewCtrlCAsABreak) {
  Pty pty;
  ASSERT_TRUE(pty.ok());
  pty.type("\x1b[1;1R");
  Terminal terminal(pty.slave(), pty.slave(), "xterm", "");
  EXPECT_EQ(terminal.inputFd(), pty.slave());

  pty.type("x\x03");
  EXPECT_EQ(terminal.nextKey().byte, 'x');  // reads the Ctrl-C too: it is a key now
  EXPECT_FALSE(terminal.takeBreak());
  EXPECT_EQ(terminal.nextKey().byte, 3);

  pty.type(
      "ab\x03"
      "c\x03"
      "d");
  // Bytes reach the slave a moment after they were written.
  bool taken = false;
  for (int i = 0; i < 100 && !taken; ++i) {
    taken = terminal.takeBreak();
    if (!taken) ::usleep(10000);
  }
  EXPECT_TRUE(taken);
  std::string keys;
  for (int i = 0; i < 5; ++i) keys += static_cast<char>(terminal.nextKey().byte);
  EXPECT_EQ(keys,
            "abc\x03"
            "d");
  EXPECT_FALSE(terminal.takeBreak());
}

// An answer to the cursor question that comes after the start stopped waiting
// for it, in pieces, is no key.
TEST(Terminal, DropsALateCursorReport) {
  Pty pty;
  ASSERT_TRUE(pty.ok());
  Terminal terminal(pty.slave(), pty.slave(), "xterm", "");
  EXPECT_EQ(terminal.startCursor(), (Position{1, 1}));
  pty.type("a\x1b[2");
  EXPECT_EQ(terminal.nextKey().byte, 'a');
  pty.type("0;3Rb");
  Key key = terminal.nextKey();
  EXPECT_EQ(key.byte, 'b');
  EXPECT_FALSE(key.leftArrow);
}

// SIGCONT after the shell had the terminal: raw mode again, and the next
// paint shows everything, after clearing what the shell wrote.
TEST(Terminal, TakesTheTerminalOverAgainOnSigCont) {
  Pty pty;
  ASSERT_TRUE(pty.ok());
  pty.type("\x1b[1;1R");
  termios cooked = pty.settings();
  Terminal terminal(pty.slave(), pty.slave(), "xterm", "");
  Grid grid;
  grid.at(2, 2) = Cell{'Q', 7};
  terminal.present(grid, {1, 1}, false, allRows);
  pty.sent(terminal);

  ASSERT_EQ(::tcsetattr(pty.slave(), TCSANOW, &cooked), 0);
  std::raise(SIGCONT);
  EXPECT_EQ(pty.settings().c_lflag & (ECHO | ICANON | ISIG), 0u);
  grid.at(3, 3) = Cell{'R', 7};
  terminal.present(grid, {1, 1}, false, rowBit(3));
  std::string again = pty.sent(terminal);
  EXPECT_EQ(again.find("\x1b[?7l\x1b[0m\x1b[2J\x1b[?25l"), 0u) << testing::PrintToString(again.substr(0, 40));
  for (char c : {'Q', 'R'}) EXPECT_NE(again.find(c), std::string::npos) << c;
}

TEST(Terminal, HangUpEndsTheProcessAsSigHupDoes) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        Pty pty;
        pty.type("\x1b[1;1R");
        Terminal terminal(pty.slave(), pty.slave(), "xterm", "");
        pty.closeMaster();
        terminal.nextKey();
        std::_Exit(0);
      },
      testing::KilledBySignal(SIGHUP), "");
}

}  // namespace
