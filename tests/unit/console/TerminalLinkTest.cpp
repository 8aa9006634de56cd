// The Terminal on the links that are no terminal, over a socketpair: the
// bytes at the start and the end, the CTerm question and DoorWay mode when
// it is answered, telnet under the keys, and the session's end at a key wait.
#include "console/Terminal.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>

namespace {

using namespace std::string_view_literals;
using namespace std::string_literals;
using std::chrono::minutes;

/// The far end of a socketpair; the Terminal under test has the other end.
class FarEnd {
 public:
  // A constructor cannot use ASSERT_, which returns from its function, so the outcome is kept and
  // each test asserts ok() before going on.
  FarEnd() { ok_ = ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds_) == 0; }
  ~FarEnd() {
    // Both ends are closed here, the program's too. The tests declare the FarEnd before the
    // Terminal, which is therefore destroyed first and can still write its closing bytes.
    for (int fd : fds_) ::close(fd);
  }
  bool ok() const { return ok_; }
  int programSide() const { return fds_[1]; }
  void type(std::string_view bytes) {
    // A short write counts as a failure as well. ASSERT_ leaves only this function, so the calling
    // test runs on after it.
    ASSERT_EQ(::write(fds_[0], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  /// All that has been sent so far (what is there within a short poll).
  std::string received() {
    std::string out;
    char buffer[65536];
    pollfd fd{fds_[0], POLLIN, 0};
    // Each pass waits up to 50 ms for more, so an empty result means that nothing came for that
    // long. What is read is gone: the next call returns only later bytes, and the tests use that
    // to split the output into stages.
    while (::poll(&fd, 1, 50) > 0 && (fd.revents & POLLIN) != 0) {
      ssize_t got = ::read(fds_[0], buffer, sizeof buffer);
      if (got <= 0) break;
      out.append(buffer, static_cast<std::size_t>(got));
    }
    return out;
  }

 private:
  int fds_[2] = {-1, -1};
  bool ok_ = false;
};

Terminal::Setup stdioSetup(Charset charset, bool telnet = false, SessionLimit* limit = nullptr) {
  Terminal::Setup setup;
  setup.link = Terminal::LinkKind::stdio;
  setup.charset = charset;
  setup.telnet = telnet;
  // The limit is only pointed to, so it has to outlive the Terminal; null leaves the session
  // without one.
  setup.limit = limit;
  return setup;
}

/// A grid with one glyph at (1, 1).
Grid gridWith(std::uint8_t ch) {
  Grid grid;
  grid.at(1, 1) = Cell{ch, 7};
  return grid;
}

TEST(TerminalLink, AsksNothingOfAUtf8FarEndAndHandsItBack) {
  FarEnd far;
  ASSERT_TRUE(far.ok());
  {
    // The inner block ends the Terminal before the last check, which reads what its destructor
    // sends.
    Terminal terminal(far.programSide(), far.programSide(), stdioSetup(Charset::utf8));
    EXPECT_EQ(terminal.startCursor(), (Position{1, 1}));
    EXPECT_EQ(far.received(), "") << "no question, and no mode before the first paint";
    terminal.present(gridWith('A'), {1, 2}, false, allRows);
    std::string paint = far.received();
    EXPECT_TRUE(paint.starts_with("\x1b[?7l\x1b[0m\x1b[2J")) << "the first paint: wrap off, then a clear";
    EXPECT_NE(paint.find('A'), std::string::npos);
  }
  // Compared whole: attributes reset, wrap on, the cursor put at row 2, column 1 and shown. A
  // DoorWay sequence here would fail the test, as the mode was never turned on.
  EXPECT_EQ(far.received(), "\x1b[0m\x1b[?7h\x1b[2;1H\x1b[?25h");
}

TEST(TerminalLink, TurnsDoorWayOnWhenCtermAnswersAndOffAtTheEnd) {
  struct Case {
    const char* name;
    bool answered;
  };
  for (const Case c : {Case{"CTerm answers", true}, Case{"no answer", false}}) {
    SCOPED_TRACE(c.name);
    FarEnd far;
    ASSERT_TRUE(far.ok());
    std::string atEnd;
    {
      Terminal terminal(far.programSide(), far.programSide(), stdioSetup(Charset::cp437));
      // The question goes out while the Terminal is constructed, before anything is painted.
      EXPECT_EQ(far.received(), std::string(KeyDecoder::ctermQuestion));
      terminal.present(gridWith(0x1B), {1, 2}, false, allRows);  // ESC's glyph: a look-alike until DoorWay
      std::string first = far.received();
      EXPECT_EQ(first.find("\x1b[=255h"), std::string::npos);
      EXPECT_NE(first.find('\x11'), std::string::npos) << "the look-alike of 0x1B";
      // The answer and the key arrive in one write, so the decoder has to take them apart. The key
      // also gives nextKey() something to return in the case without an answer, where it would
      // otherwise block.
      far.type(std::string(c.answered ? "\x1b[<0;1c" : "") + "k");
      EXPECT_EQ(terminal.nextKey().byte, 'k') << "the answer is no key";
      std::string after = far.received();
      if (c.answered) {
        // There is no second present(): taking the answer inside nextKey() both turns the mode on
        // and redraws the cell that showed a look-alike.
        EXPECT_TRUE(after.starts_with("\x1b[=255h")) << after;
        // The length is given because the string starts with a NUL, at which a plain C string
        // would end.
        EXPECT_NE(after.find(std::string("\0\x1b", 2)), std::string::npos) << "0x1B drawn as itself after a NUL";
      } else {
        EXPECT_EQ(after, "");
      }
    }
    atEnd = far.received();
    // Equality of two truths: the mode is turned off exactly when it had been turned on.
    EXPECT_EQ(atEnd.find("\x1b[=255l") != std::string::npos, c.answered) << atEnd;
    EXPECT_NE(atEnd.find("\x1b[?7h"), std::string::npos) << "wrap on again";
  }
}

TEST(TerminalLink, OffersTelnetsOptionsAndTakesKeysOutOfIt) {
  FarEnd far;
  ASSERT_TRUE(far.ok());
  Terminal terminal(far.programSide(), far.programSide(), stdioSetup(Charset::cp437, true));
  std::string start = far.received();
  // WILL ECHO, WILL SUPPRESS-GO-AHEAD, WILL BINARY, DO BINARY, DO SUPPRESS-GO-AHEAD. The sv suffix
  // keeps the zero bytes of BINARY in the comparison.
  EXPECT_TRUE(start.starts_with("\xff\xfb\x01\xff\xfb\x03\xff\xfb\x00\xff\xfd\x00\xff\xfd\x03"sv)) << start.size();
  terminal.present(Grid{}, {1, 1}, false, allRows);
  // Drops the paint, so that the last check sees only what the typed bytes provoke.
  far.received();
  // Nine bytes: DO ECHO (3), a, a doubled 0xFF that stands for one, CR NUL that stands for CR, and
  // b. The literal is split after \x01 because the hex escape would take the a as another digit.
  far.type(
      std::string("\xff\xfd\x01"
                  "a\xff\xff\r\0b",
                  9));
  EXPECT_EQ(terminal.nextKey().byte, 'a');
  EXPECT_EQ(terminal.nextKey().byte, 0xFF);
  EXPECT_EQ(terminal.nextKey().byte, '\r');
  EXPECT_EQ(terminal.nextKey().byte, 'b');
  EXPECT_EQ(far.received(), "") << "DO ECHO answered our offer: no reply";
}

TEST(TerminalLink, AKeyWaitEndsTheSessionWhenItsTimeIsUp) {
  struct Case {
    const char* name;
    std::optional<SessionLimit::Clock::duration> timeLeft, idle;
    int status;
  };
  const Case cases[] = {
      {"the caller's time", minutes(0), std::nullopt, 3},
      {"the idle limit", std::nullopt, minutes(0), 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FarEnd far;
    ASSERT_TRUE(far.ok());
    // A limit of zero has its end at the start itself, so it has run out by the first check and
    // the test need not sleep.
    SessionLimit limit(SessionLimit::Clock::now(), c.timeLeft, c.idle);
    Terminal terminal(far.programSide(), far.programSide(), stdioSetup(Charset::utf8, false, &limit));
    far.type("q");
    EXPECT_EQ(terminal.nextKey().byte, 'q') << "a key already there is no wait";
    try {
      // The q is used up, so this call has to wait, and the wait is where the limit is checked.
      terminal.nextKey();
      ADD_FAILURE() << "the wait went on";
    } catch (const SessionOver& over) {
      EXPECT_EQ(over.exitStatus, c.status);
      EXPECT_FALSE(over.notice.empty());
    }
  }
}

/// A telnet caller's answers: its type (none: refused) and window size.
std::string callerTells(std::optional<std::string> type, int rows = 25, int columns = 80) {
  std::string bytes;
  // WILL TERMINAL-TYPE and then the subnegotiation with IS (0) and the name, or WONT for a caller
  // that refuses.
  if (type)
    bytes += "\xff\xfb\x18\xff\xfa\x18"s + '\0' + *type + "\xff\xf0";
  else
    bytes += "\xff\xfc\x18";
  // WILL NAWS and the size, width first, as two 16-bit numbers with the high byte first: 80x25
  // gives 00 50 00 19. The high bytes are fixed at 0 and 255 would need doubling, so sizes must
  // stay below 255.
  bytes +=
      "\xff\xfb\x1f\xff\xfa\x1f"s + '\0' + static_cast<char>(columns) + '\0' + static_cast<char>(rows) + "\xff\xf0";
  return bytes;
}

Terminal::Setup telnetCaller(std::optional<Charset> chosen = std::nullopt) {
  Terminal::Setup setup = stdioSetup(chosen.value_or(Charset::cp437), true);
  setup.askTerminal = true;
  // Kept apart from the charset, which is cp437 both when that was chosen and when nothing was.
  setup.charsetChosen = chosen.has_value();
  return setup;
}

// The type a telnet caller's terminal names picks the profile; CTerm is asked
// only of a terminal that named none.
TEST(TerminalLink, ATelnetCallersTerminalTypePicksTheProfile) {
  struct Case {
    const char* name;
    std::optional<std::string> type;
    std::optional<Charset> chosen;
    bool utf8;
    bool doorWay;
    bool question;
  };
  const Case cases[] = {
      {"xterm", "XTERM", std::nullopt, true, false, false},
      {"xterm-256color", "xterm-256color", std::nullopt, true, false, false},
      {"ANSI", "ANSI", std::nullopt, false, false, false},
      {"SyncTERM", "SYNCTERM", std::nullopt, false, true, false},
      {"an unknown type", "VT100", std::nullopt, false, false, false},
      {"no type", std::nullopt, std::nullopt, false, false, true},
      {"the command line's charset first", "ANSI", Charset::utf8, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FarEnd far;
    ASSERT_TRUE(far.ok());
    // The answers are in the socket before the Terminal starts, so one thread can play both sides.
    far.type(callerTells(c.type));
    Terminal terminal(far.programSide(), far.programSide(), telnetCaller(c.chosen));
    terminal.present(gridWith(0xA8), {1, 2}, false, allRows);  // ¿
    std::string sent = far.received();
    // Byte 0xA8 is U+00BF, in UTF-8 C2 BF, which holds no A8: this check and the next tell the two
    // charsets apart.
    EXPECT_EQ(sent.find("\xc2\xbf") != std::string::npos, c.utf8) << "the glyph in UTF-8";
    EXPECT_EQ(sent.find('\xa8') != std::string::npos, !c.utf8) << "the glyph as its own byte";
    EXPECT_EQ(sent.find("\x1b[=255h") != std::string::npos, c.doorWay);
    EXPECT_EQ(sent.find(KeyDecoder::ctermQuestion) != std::string::npos, c.question);
    EXPECT_EQ(sent.find("\x1b[6n"), std::string::npos) << "no cursor question";
    far.type("k\r\n");
    // Getting k first shows that no byte of the telnet answers was taken for a key.
    EXPECT_EQ(terminal.nextKey().byte, 'k');
    EXPECT_EQ(terminal.nextKey().byte, '\r');
  }
}

// The caller's window size comes from telnet: smaller than 80x25 it shows the
// notice and holds the keys; grown to 80x25 the screen comes back and they go on.
TEST(TerminalLink, ATelnetCallersWindowSizeIsFollowed) {
  FarEnd far;
  ASSERT_TRUE(far.ok());
  far.type(callerTells("ANSI", 24));
  // A key held for good would hold the test: the wait ends after a while instead.
  SessionLimit limit(SessionLimit::Clock::now(), std::nullopt, std::chrono::seconds(20));
  Terminal::Setup setup = telnetCaller();
  setup.limit = &limit;
  Terminal terminal(far.programSide(), far.programSide(), setup);
  terminal.present(gridWith('Q'), {1, 2}, false, allRows);
  std::string small = far.received();
  // The glyph is at (1, 1) and would fit in 24 rows; the screen is held back whole, not cut.
  EXPECT_EQ(small.find('Q'), std::string::npos) << "the screen shows on no window of 24 rows";
  EXPECT_NE(small.find("80x25"), std::string::npos) << small;
  // The key comes before the new size, 0x50 by 0x19 or 80x25, so it is read while the window still
  // counts as small.
  far.type("a\xff\xfa\x1f"s + '\0' + '\x50' + '\0' + '\x19' + "\xff\xf0");
  try {
    EXPECT_EQ(terminal.nextKey().byte, 'a') << "the key typed while it was small, once it fits";
  } catch (const SessionOver&) {
    FAIL() << "the key was held: the new size was not taken";
  }
  // Nothing was presented again, so the Terminal has to repaint from the screen it was given
  // earlier.
  std::string back = far.received();
  EXPECT_NE(back.find('Q'), std::string::npos) << "the screen again at 80x25";
}

}  // namespace
