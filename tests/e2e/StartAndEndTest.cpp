// How the program starts and ends in a terminal of any size: the whole
// terminal cleared before the first paint and after a resize, the shell's next
// line at column 1 of a line of its own, the error in words on stderr, keys
// held while the window is too small, a terminal that cannot move its cursor,
// and the command line.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ExpectedScreen.h"
#include "PtySession.h"

namespace {

const std::string title = "start and end test title\r\n";

/// Rows full of '#' over the whole window, as a shell's output leaves them, the cursor at (row, column).
std::string oldText(int rows, int columns, int row, int column) {
  std::string bytes;
  for (int r = 1; r <= rows; ++r) bytes += "\x1b[" + std::to_string(r) + ";1H" + std::string(columns, '#');
  return bytes + "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

/// The rows of the window that show a '#', for failure messages; empty when none.
std::string rowsWithOldText(const PtySession& session) {
  std::string rows;
  for (int r = 1; r <= session.windowRows(); ++r)
    if (session.lineText(r).find('#') != std::string::npos) rows += " " + std::to_string(r);
  return rows;
}

TEST(StartAndEnd, ClearsAWholeLargerWindowBeforeTheFirstPaintAndAfterAResize) {
  PtySession session(40, 100);
  session.writeFile("DATA0", title);
  session.showOnTerminal(oldText(40, 100, 6, 10));
  session.start();
  ASSERT_TRUE(session.waitFor([&] { return menuDrawn(session); })) << session.dump();

  EXPECT_EQ(rowsWithOldText(session), "") << session.dump();
  // The grid stands at the top-left, the title typed from the start cursor.
  EXPECT_TRUE(shows(session, {6, 10, "start and end test title", 7}));
  for (const ShownText& text : menuTexts()) EXPECT_TRUE(shows(session, text));

  // A terminal that moves its contents about on a resize leaves them anywhere.
  session.showOnTerminal("\x1b[30;90H####\x1b[3;85H####");
  session.resize(45, 110);
  EXPECT_TRUE(session.waitFor([&] { return rowsWithOldText(session).empty() && menuDrawn(session); }))
      << "rows with old text:" << rowsWithOldText(session) << "\n"
      << session.dump();
  for (const ShownText& text : menuTexts()) EXPECT_TRUE(shows(session, text));
}

// A frame of 24 rows of letters and a 25th of 79 'Y's (the 80th would scroll),
// and a newsletter a line short of its one page: the report comes on row 20.
const std::string fullFrame = [] {
  std::string bytes;
  for (int r = 1; r <= 24; ++r) bytes += std::string(80, static_cast<char>('A' + r - 1));
  return bytes + std::string(79, 'Y');
}();
const std::string shortNewsletter = [] {
  std::string bytes = "Ada Tester\r\n\"A short one\"\r\nnever shown\r\n1\r\n";
  for (int line = 1; line <= 14; ++line) bytes += "line " + std::to_string(line) + "\r\n";
  return bytes;
}();

// What the shell prints once the program has ended lands at column 1 of a
// line with nothing else on it, below all that the program left, which stays.
TEST(StartAndEnd, TheShellsNextLineStartsAtColumnOneOfALineOfItsOwn) {
  struct Case {
    const char* name;
    int windowRows;
    enum { farewell, noComspec, shortPage } how;
    bool stderrOnTerminal;
    int exitCode;
    ScreenPosition prompt;   // where the shell's next line starts
    ShownText left;          // a text the program left, where it shows after the end
    std::string_view words;  // on the row above the prompt when stderr is the terminal
  };
  const std::string banner = std::string(25, '\xC4') + "[ VoRQ NewsLetter ]" + std::string(36, '\xC4');
  const Case cases[] = {
      {"after the farewell", 25, Case::farewell, false, 0, {16, 1}, {14, 1, banner, 4}, ""},
      {"after a report", 25, Case::noComspec, false, 1, {8, 1}, {7, 1, "Error 5  at pgm-ctr: ", 7}, ""},
      {"after a report and its words",
       25,
       Case::noComspec,
       true,
       1,
       {9, 1},
       {7, 1, "Error 5  at pgm-ctr: ", 7},
       "vorq: error 5: COMSPEC is not set"},
      // Row 25 shows something: the prompt goes below the grid, where a taller
      // window has room and a window of 25 rows scrolls by one.
      {"after a report on a page, 40 rows",
       40,
       Case::shortPage,
       false,
       1,
       {26, 1},
       {25, 1, std::string(79, 'Y'), 7},
       ""},
      {"after a report on a page, 25 rows",
       25,
       Case::shortPage,
       false,
       1,
       {25, 1},
       {24, 1, std::string(79, 'Y'), 7},
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PtySession session(c.windowRows, 80);
    session.writeFile("DATA0", title);
    if (!c.stderrOnTerminal) session.captureStderr();
    if (c.how == Case::noComspec) {
      session.unsetEnv("COMSPEC");
      session.presetCursor(6, 10);
    }
    if (c.how == Case::shortPage) {
      session.writeFile("DATA3", fullFrame);
      session.writeFile("DATA5", shortNewsletter);
    }
    session.start();
    if (c.how != Case::noComspec) {
      ASSERT_TRUE(session.waitFor([&] { return menuDrawn(session); })) << session.dump();
      session.send(c.how == Case::farewell ? "7" : "1");
    }
    ASSERT_EQ(session.waitExit(), c.exitCode) << session.dump();

    EXPECT_TRUE(shows(session, c.left));
    if (!c.words.empty()) {
      EXPECT_EQ(session.lineText(c.prompt.row - 1).substr(0, c.words.size()), c.words) << session.dump();
    }
    EXPECT_EQ(session.cursor(), c.prompt) << session.dump();
    session.showOnTerminal("user$ ls");
    EXPECT_EQ(session.lineText(c.prompt.row), "user$ ls" + std::string(72, ' ')) << session.dump();
  }
}

// The report on the screen stays as it is; stderr says in words what failed.
TEST(StartAndEnd, SaysOnStderrWhatFailedInWords) {
  {
    SCOPED_TRACE("error 5");
    PtySession session;
    session.unsetEnv("COMSPEC");
    session.captureStderr();
    session.start();
    ASSERT_EQ(session.waitExit(), 1) << session.dump();
    EXPECT_TRUE(reportOn(session, 2, 5)) << session.dump();
    EXPECT_EQ(session.capturedStderr(), "vorq: error 5: COMSPEC is not set; point it at vorq-command\n");
  }
  {
    SCOPED_TRACE("error 53");
    PtySession session;
    session.writeFile("DATA0", title);
    session.captureStderr();
    session.start();
    ASSERT_TRUE(session.waitFor([&] { return menuDrawn(session); })) << session.dump();
    session.send("2");
    ASSERT_EQ(session.waitExit(), 1) << session.dump();
    ASSERT_TRUE(reportOn(session, 12, 53)) << session.dump();
    EXPECT_EQ(session.capturedStderr(), "vorq: error 53: DATA6: no such file in this folder\n");
  }
}

// Keys typed while the notice shows act only once the grid is back: the 6
// typed under the notice is echoed on the terminal afterwards, which it could
// not be had the menu taken it while nobody saw the screen.
TEST(StartAndEnd, HoldsTheKeysTypedWhileTheWindowIsTooSmall) {
  PtySession session;
  session.writeFile("DATA0", title);
  session.start();
  ASSERT_TRUE(session.waitFor([&] { return menuDrawn(session); })) << session.dump();

  session.resize(20, 70);
  ASSERT_TRUE(session.waitForText(1, 1, "Needs 80x25")) << session.dump();
  session.send("6");
  // Time for a menu that took the key to act on it; nothing should.
  session.waitFor([] { return false; }, std::chrono::milliseconds(500));
  EXPECT_TRUE(session.lineText(1).starts_with("Needs 80x25")) << session.dump();
  EXPECT_TRUE(session.lineText(2).starts_with("Press Ctrl-C or Esc to leave.")) << session.dump();
  EXPECT_EQ(session.textAt(3, 1, 70), std::string(70, ' ')) << "the notice shows something else\n" << session.dump();

  session.resize(25, 80);
  ASSERT_TRUE(session.waitFor([&] { return redrawnAfterSix(session); })) << session.dump();
  EXPECT_NE(glyphsShown(session, 10, 65).find("6"), std::string::npos);
  session.send("7");
  EXPECT_EQ(session.waitExit(), 0) << session.dump();
}

/// How many times `part` occurs in `bytes`.
int occurrences(std::string_view bytes, std::string_view part) {
  int count = 0;
  for (std::size_t at = bytes.find(part); at != std::string_view::npos; at = bytes.find(part, at + 1)) ++count;
  return count;
}

// A window too small for the grid, at the start or later: the notice names
// the size now, the size needed and the way out, the terminal is asked once to
// become 80x25, and no mode of the caller's terminal is changed while the
// notice shows. Ctrl-C or Esc there ends the program with status 0 and the
// terminal as it was found; any other key waits for the grid, which a resize
// brings, with the keys acting then.
TEST(StartAndEnd, ATooSmallWindowShowsOnlyTheNoticeAndLetsTheCallerLeave) {
  struct Case {
    const char* name;
    int rows;
    int columns;
    std::vector<std::string> flags;
    bool shrunkLater;  // the window shrinks once the menu shows
    std::string_view key;
    bool leaves;  // the key ends the program at the notice
  };
  const Case cases[] = {
      {"80x24, Ctrl-C", 24, 80, {}, false, "\x03", true},
      {"80x24, Esc", 24, 80, {}, false, "\x1b", true},
      {"60x20, Ctrl-C", 20, 60, {}, false, "\x03", true},
      {"60x20, Esc", 20, 60, {}, false, "\x1b", true},
      {"80x24, code page 437, Esc", 24, 80, {"--charset", "cp437"}, false, "\x1b", true},
      {"80x24, shrunk after the menu, Ctrl-C", 24, 80, {}, true, "\x03", true},
      {"80x24, 7 kept until the resize", 24, 80, {}, false, "7", false},
      {"60x20, code page 437, 7 kept until the resize", 20, 60, {"--charset", "cp437"}, false, "7", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PtySession session(c.shrunkLater ? 25 : c.rows, c.shrunkLater ? 80 : c.columns);
    session.writeFile("DATA0", title);
    session.showOnTerminal("user$ vorq\r\n");
    std::vector<std::string> argv{VORQ_BINARY};
    argv.insert(argv.end(), c.flags.begin(), c.flags.end());
    session.start(argv);
    std::size_t noticeFrom = 0;  // where the bytes of the notice's time start
    if (c.shrunkLater) {
      ASSERT_TRUE(session.waitFor([&] { return menuDrawn(session); })) << session.dump();
      noticeFrom = session.output().size();
      session.resize(c.rows, c.columns);
    }
    ASSERT_TRUE(session.waitForText(2, 1, "Press Ctrl-C or Esc to leave.")) << session.dump();
    std::string size = std::to_string(c.columns) + "x" + std::to_string(c.rows);
    EXPECT_EQ(session.lineText(1).substr(0, 52), "Needs 80x25 - please enlarge this window (now " + size + ")")
        << session.dump();
    session.send(c.key);
    if (c.leaves) {
      ASSERT_EQ(session.waitExit(), 0) << session.dump();
    } else {
      // Time for a program that took the key to act on it; none should.
      EXPECT_EQ(session.waitExit(std::chrono::milliseconds(500)), std::nullopt) << session.dump();
      EXPECT_TRUE(session.lineText(1).starts_with("Needs 80x25")) << session.dump();
    }
    std::string_view atNotice = std::string_view(session.output()).substr(noticeFrom);
    EXPECT_EQ(occurrences(session.output(), "\x1b[8;25;80t"), 1) << "the resize asked once";
    EXPECT_EQ(atNotice.find("\x1b[?7l"), std::string_view::npos) << "auto-wrap turned off at the notice";
    EXPECT_EQ(atNotice.find("\x1b[?25l"), std::string_view::npos) << "the cursor hidden at the notice";
    EXPECT_EQ(atNotice.find("\x1b[=255h"), std::string_view::npos) << "DoorWay mode at the notice";
    if (c.leaves) {
      EXPECT_TRUE(session.autoWrapProbe()) << "auto-wrap left off";
      EXPECT_TRUE(session.cursorVisible()) << "the cursor left hidden";
      EXPECT_EQ(termiosDifference(session.settingsBefore(), session.settingsNow()), "");
      EXPECT_EQ(session.cursor(), (ScreenPosition{3, 1})) << "the prompt's line below the notice";
      if (!c.shrunkLater) {
        EXPECT_EQ(session.output().find("title"), std::string::npos) << "the grid was drawn";
      }
      continue;
    }
    // Smaller still: the notice names the new size, and the resize is not asked again.
    session.resize(c.rows - 1, c.columns);
    std::string smaller = "(now " + std::to_string(c.columns) + "x" + std::to_string(c.rows - 1) + ")";
    ASSERT_TRUE(session.waitFor([&] { return session.lineText(1).find(smaller) != std::string::npos; }))
        << session.dump();
    EXPECT_EQ(occurrences(session.output(), "\x1b[8;25;80t"), 1) << "the resize asked again";
    session.resize(25, 80);
    // The 7 typed at the notice acts now: the farewell, and the end.
    ASSERT_EQ(session.waitExit(), 0) << session.dump();
    EXPECT_NE(session.output().find("\x1b[?7l", session.output().find("Needs 80x25")), std::string::npos)
        << "auto-wrap off once the grid shows";
    bool farewell = false;
    for (int r = 1; r <= 25; ++r)
      farewell = farewell || session.lineText(r).find("VoRQ NewsLetter") != std::string::npos;
    EXPECT_TRUE(farewell) << session.dump();
  }
}

TEST(StartAndEnd, ATerminalThatCannotMoveItsCursorIsLeftAlone) {
  struct Case {
    const char* name;
    std::optional<std::string> term;
  };
  for (const Case& c : {Case{"TERM unset", std::nullopt}, Case{"TERM empty", ""}, Case{"TERM=dumb", "dumb"}}) {
    SCOPED_TRACE(c.name);
    PtySession session;
    session.writeFile("DATA0", title);
    if (c.term)
      session.setEnv("TERM", *c.term);
    else
      session.unsetEnv("TERM");
    session.captureStderr();
    session.start();
    EXPECT_EQ(session.waitExit(), 1) << session.dump();

    const std::string& message = session.capturedStderr();
    EXPECT_TRUE(message.starts_with("vorq: needs a terminal that can move its cursor")) << message;
    EXPECT_NE(message.find("set TERM"), std::string::npos) << message;
    EXPECT_EQ(message.find('\n'), message.size() - 1) << message;
    EXPECT_EQ(session.output(), "") << "the terminal was written to";
    EXPECT_EQ(termiosDifference(session.settingsBefore(), session.settingsNow()), "");
  }
}

TEST(StartAndEnd, AnswersHelpAndVersionAndRefusesAnyOtherArgument) {
  struct Case {
    std::vector<std::string> arguments;
    int exitCode;
    std::string_view stdoutStart;  // empty: nothing on stdout
    std::string_view stderrStart;  // empty: nothing on stderr
  };
  const std::string version = std::string("vorq ") + VORQ_VERSION + "\n";
  const Case cases[] = {
      {{"--help"}, 0, "Usage: vorq [-h | --help | -V | --version]\n", ""},
      {{"-h"}, 0, "Usage: vorq [-h | --help | -V | --version]\n", ""},
      {{"--version"}, 0, version, ""},
      {{"-V"}, 0, version, ""},
      {{"stray"}, 2, "", "vorq: unexpected argument 'stray'\nUsage: vorq"},
      {{"-x"}, 2, "", "vorq: unexpected argument '-x'\nUsage: vorq"},
      {{"-h", "more"}, 2, "", "vorq: unexpected argument '-h'\nUsage: vorq"},
      {{"--help", "more"}, 2, "", "vorq: unexpected argument '--help'\nUsage: vorq"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.front() + (c.arguments.size() > 1 ? " ..." : ""));
    PtySession session;
    session.writeFile("DATA0", title);
    session.captureStdout();
    session.captureStderr();
    std::vector<std::string> argv{VORQ_BINARY};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    session.start(argv);
    EXPECT_EQ(session.waitExit(), c.exitCode);
    EXPECT_TRUE(session.capturedStdout().starts_with(c.stdoutStart)) << session.capturedStdout();
    EXPECT_EQ(session.capturedStdout().empty(), c.stdoutStart.empty()) << session.capturedStdout();
    EXPECT_TRUE(session.capturedStderr().starts_with(c.stderrStart)) << session.capturedStderr();
    EXPECT_EQ(session.capturedStderr().empty(), c.stderrStart.empty()) << session.capturedStderr();
    if (c.stdoutStart == version) {
      EXPECT_EQ(session.capturedStdout(), version);
    }
    if (c.exitCode == 0 && c.stdoutStart != version) {
      for (const char* named : {"Keys at the menu: 1, 2 and 3", "7 leave", "vorq(1)", "vorq-newsletter(5)"})
        EXPECT_NE(session.capturedStdout().find(named), std::string::npos) << named;
    }
    EXPECT_EQ(session.output(), "") << "the program started";
  }
}

}  // namespace
