// The main menu run for real in a pseudo-terminal: its texts over the typed
// title, the key loop, key 6, the farewell of key 7, the missing interpreter.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "PtySession.h"

namespace {

// A small title screen whose first line shows where the typing began; the
// block bytes check that the interpreter's bytes reach the screen as glyphs.
const std::string titleLine1 = "\xDB\xB2 VORQ TITLE \xB2\xDB";
const std::string titleLine2 = "title line two";
const std::string title = titleLine1 + "\r\n" + titleLine2 + "\r\n";

const std::string banner = std::string(25, '\xC4') + "[ VoRQ NewsLetter ]" + std::string(36, '\xC4');

/// A text expected on the screen, in one colour on black.
struct ShownText {
  int row;
  int column;
  std::string text;
  int colour;
  bool blink;
};

// The menu as drawn over the title, in the order it is drawn. The prompt's
// blank in column 65 is covered by the marker.
const std::vector<ShownText> menuTexts = {
    {2, 59, "Release No. 1", 8, false},
    {4, 66, "10/10/91", 8, false},
    {12, 56, "Words of the President", 9, false},
    {13, 56, "WareZ Update", 9, false},
    {14, 56, "Local R0d3nt Update", 9, false},
    {15, 56, "[VoRQ] Application Forms", 9, false},
    {10, 52, "Your Choice [", 12, false},
    {10, 66, "]", 12, false},
    {10, 65, "_", 14, true},
};

::testing::AssertionResult shows(const PtySession& session, const ShownText& expected) {
  for (std::size_t i = 0; i < expected.text.size(); ++i) {
    int column = expected.column + static_cast<int>(i);
    ShownCell want{static_cast<std::uint8_t>(expected.text[i]), expected.colour, 0, expected.blink};
    ShownCell got = session.cell(expected.row, column);
    if (got != want)
      return ::testing::AssertionFailure() << "at (" << expected.row << ", " << column << ") of \"" << expected.text
                                           << "\": " << got << ", expected " << want << "\n"
                                           << session.dump() << session.colourDump();
  }
  return ::testing::AssertionSuccess();
}

/// 25 blank rows with texts put on them.
class ExpectedScreen {
 public:
  ExpectedScreen() : rows_(PtySession::rows, std::string(PtySession::columns, ' ')) {}
  ExpectedScreen& put(int row, int column, const std::string& text) {
    rows_[static_cast<std::size_t>(row - 1)].replace(static_cast<std::size_t>(column - 1), text.size(), text);
    return *this;
  }
  ExpectedScreen& putMenu() {
    for (const ShownText& t : menuTexts) put(t.row, t.column, t.text);
    return *this;
  }
  const std::string& row(int r) const { return rows_[static_cast<std::size_t>(r - 1)]; }

 private:
  std::vector<std::string> rows_;
};

::testing::AssertionResult showsScreen(const PtySession& session, const ExpectedScreen& expected) {
  std::string wrong;
  for (int r = 1; r <= PtySession::rows; ++r) {
    if (session.rowText(r) != expected.row(r)) wrong += " " + std::to_string(r);
  }
  if (wrong.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "rows differ:" << wrong << "\n" << session.dump();
}

bool menuDrawn(const PtySession& session) {
  return session.cell(10, 65) == ShownCell{'_', 14, 0, true};
}

// The glyphs a cell has shown, blanks left out.
std::string glyphsShown(const PtySession& session, int row, int column) {
  std::string glyphs;
  for (const ShownCell& c : session.cellHistory(row, column)) {
    if (c.ch != ' ') glyphs += static_cast<char>(c.ch);
  }
  return glyphs;
}

// Key 6 has been echoed and the menu drawn again after it.
bool redrawnAfterSix(const PtySession& session) {
  return glyphsShown(session, 10, 65).find("6_") != std::string::npos && menuDrawn(session);
}

void startMenu(PtySession& session) {
  session.writeFile("DATA0", title);
  session.presetCursor(6, 10);
  session.start();
  ASSERT_TRUE(session.waitFor([&] { return menuDrawn(session); })) << session.dump();
}

TEST(MainMenu, DrawsItsTextsInTheirColoursOverTheTitleTypedAtTheStartCursor) {
  struct Colours {
    const char* term;
    const char* colorterm;
  };
  // The same screen whether the terminal takes 24-bit colours, 256 or 16.
  for (Colours mode : {Colours{"xterm-256color", "truecolor"}, Colours{"xterm-256color", nullptr},
                       Colours{"linux", nullptr}}) {
    SCOPED_TRACE(std::string("TERM=") + mode.term + " COLORTERM=" + (mode.colorterm ? mode.colorterm : "(none)"));
    PtySession session;
    session.setEnv("TERM", mode.term);
    if (mode.colorterm)
      session.setEnv("COLORTERM", mode.colorterm);
    else
      session.unsetEnv("COLORTERM");
    startMenu(session);
    if (HasFatalFailure()) return;

    EXPECT_TRUE(showsScreen(session, ExpectedScreen().put(6, 10, titleLine1).put(7, 1, titleLine2).putMenu()));
    EXPECT_TRUE(shows(session, {6, 10, titleLine1, 7, false}));
    EXPECT_TRUE(shows(session, {7, 1, titleLine2, 7, false}));
    for (const ShownText& text : menuTexts) EXPECT_TRUE(shows(session, text));
    EXPECT_FALSE(session.cursorVisible()) << "the cursor shows while the menu waits for a key";
  }
}

TEST(MainMenu, SixEchoesInRedAndDrawsTheMenuAgainWithTheTitleTypedFromRowEleven) {
  PtySession session;
  startMenu(session);
  if (HasFatalFailure()) return;

  session.send("6");
  ASSERT_TRUE(session.waitFor([&] { return redrawnAfterSix(session); })) << session.dump();

  const auto& states = session.cellHistory(10, 65);
  EXPECT_NE(std::find(states.begin(), states.end(), ShownCell{'6', 4, 0, false}), states.end())
      << "no red 6 was shown at (10, 65)";
  // The first title stays where it was typed; the second follows the echo's line end.
  EXPECT_TRUE(showsScreen(session, ExpectedScreen()
                                       .put(6, 10, titleLine1)
                                       .put(7, 1, titleLine2)
                                       .put(11, 1, titleLine1)
                                       .put(12, 1, titleLine2)
                                       .putMenu()));
  for (const ShownText& text : menuTexts) EXPECT_TRUE(shows(session, text));
}

TEST(MainMenu, KeysAboveSevenChangeNothing) {
  PtySession session;
  startMenu(session);
  if (HasFatalFailure()) return;

  // "8", letters, "~" and é (byte 130, which a signed compare would take as
  // below "7"); then a 6, whose redraw shows that the keys before it were read.
  session.send("8qQ9~\xC3\xA9");
  session.send("6");
  ASSERT_TRUE(session.waitFor([&] { return redrawnAfterSix(session); })) << session.dump();

  EXPECT_EQ(glyphsShown(session, 10, 65), "_6_") << "only the 6 may be echoed";
  EXPECT_TRUE(showsScreen(session, ExpectedScreen()
                                       .put(6, 10, titleLine1)
                                       .put(7, 1, titleLine2)
                                       .put(11, 1, titleLine1)
                                       .put(12, 1, titleLine2)
                                       .putMenu()));
}

TEST(MainMenu, SevenLeavesTheRedBannerAndHandsTheTerminalBack) {
  PtySession session;
  startMenu(session);
  if (HasFatalFailure()) return;

  session.send("7");
  EXPECT_EQ(session.waitExit(), 0) << session.dump();

  EXPECT_TRUE(showsScreen(session, ExpectedScreen().put(14, 1, banner)));
  EXPECT_TRUE(shows(session, {14, 1, banner, 4, false}));
  for (int r = 1; r <= PtySession::rows; ++r) {
    for (int c = 1; c <= PtySession::columns; ++c) {
      ASSERT_EQ(session.cell(r, c).background, 0) << "at (" << r << ", " << c << ")\n" << session.dump();
    }
  }
  EXPECT_EQ(session.cursor(), (ScreenPosition{16, 1}));
  EXPECT_TRUE(session.cursorVisible());
  EXPECT_TRUE(session.penIsDefault()) << "the colours were not reset at the end";
  EXPECT_EQ(termiosDifference(session.settingsBefore(), session.settingsNow()), "");
}

TEST(MainMenu, WithoutComspecReportsErrorFiveOnTheNextRowAndExitsWithOne) {
  PtySession session;
  session.unsetEnv("COMSPEC");
  session.writeFile("DATA0", title);
  session.presetCursor(6, 10);
  session.start();
  EXPECT_EQ(session.waitExit(), 1) << session.dump();

  // "Error 5  at pgm-ctr: " and a location of one or more digits, a blank, then nothing.
  const std::string row = session.rowText(7);
  const std::string head = "Error 5  at pgm-ctr: ";
  std::size_t digitsEnd = row.find_first_not_of("0123456789", head.size());
  ASSERT_TRUE(row.starts_with(head) && digitsEnd > head.size() && digitsEnd < row.size() && row[digitsEnd] == ' ')
      << session.dump();
  const std::string report = row.substr(0, digitsEnd + 1);
  EXPECT_TRUE(shows(session, {7, 1, report, 7, false}));
  EXPECT_TRUE(showsScreen(session, ExpectedScreen().put(7, 1, report)));
  EXPECT_EQ(session.cursor(), (ScreenPosition{7, static_cast<int>(report.size()) + 1}));
  EXPECT_TRUE(session.cursorVisible());
  EXPECT_EQ(termiosDifference(session.settingsBefore(), session.settingsNow()), "");
}

TEST(MainMenu, RefusesToStartWithoutATerminalWithOneLineOnStderr) {
  struct Case {
    const char* name;
    bool stdinFromNull;
    bool stdoutToPipe;
  };
  for (Case c : {Case{"stdin not a terminal", true, false}, Case{"stdout not a terminal", false, true}}) {
    SCOPED_TRACE(c.name);
    PtySession session;
    session.writeFile("DATA0", title);
    if (c.stdinFromNull) session.detachStdin();
    if (c.stdoutToPipe) session.captureStdout();
    session.captureStderr();
    session.start();
    EXPECT_EQ(session.waitExit(), 1) << session.dump();

    const std::string& message = session.capturedStderr();
    EXPECT_GT(message.size(), 1u);
    EXPECT_EQ(message.find('\n'), message.size() - 1) << "stderr: " << message;
    EXPECT_EQ(session.output(), "") << "the terminal was written to";
    EXPECT_EQ(session.capturedStdout(), "");
    EXPECT_EQ(termiosDifference(session.settingsBefore(), session.settingsNow()), "");
  }
}

}  // namespace
