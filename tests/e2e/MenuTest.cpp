// The main menu run for real in a pseudo-terminal: its texts over the typed
// title, the key loop, key 6, the farewell of key 7, the missing interpreter.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ExpectedScreen.h"
#include "PtySession.h"

namespace {

// A small title screen whose first line shows where the typing began; the
// block bytes check that the interpreter's bytes reach the screen as glyphs.
const std::string titleLine1 = "\xDB\xB2 VORQ TITLE \xB2\xDB";
const std::string titleLine2 = "title line two";
const std::string title = titleLine1 + "\r\n" + titleLine2 + "\r\n";
const ShownText titleText1{6, 10, titleLine1, 7};
const ShownText titleText2{7, 1, titleLine2, 7};
// Where the menu's key 6 leaves the cursor for the title's second typing.
const ShownText retypedText1{11, 1, titleLine1, 7};
const ShownText retypedText2{12, 1, titleLine2, 7};

const std::string banner = std::string(25, '\xC4') + "[ VoRQ NewsLetter ]" + std::string(36, '\xC4');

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
  for (Colours mode :
       {Colours{"xterm-256color", "truecolor"}, Colours{"xterm-256color", nullptr}, Colours{"linux", nullptr}}) {
    SCOPED_TRACE(std::string("TERM=") + mode.term + " COLORTERM=" + (mode.colorterm ? mode.colorterm : "(none)"));
    PtySession session;
    session.setEnv("TERM", mode.term);
    if (mode.colorterm)
      session.setEnv("COLORTERM", mode.colorterm);
    else
      session.unsetEnv("COLORTERM");
    startMenu(session);
    if (HasFatalFailure()) return;

    EXPECT_TRUE(showsGlyphs(session, ExpectedScreen().put(titleText1).put(titleText2).putMenu()));
    EXPECT_TRUE(shows(session, titleText1));
    EXPECT_TRUE(shows(session, titleText2));
    for (const ShownText& text : menuTexts()) EXPECT_TRUE(shows(session, text));
    EXPECT_FALSE(session.cursorVisible()) << "the cursor shows while the menu waits for a key";
  }
}

TEST(MainMenu, SixEchoesInRedAndDrawsTheMenuAgainWithTheTitleTypedFromRowEleven) {
  PtySession session;
  startMenu(session);
  if (HasFatalFailure()) return;

  session.send("6");
  ASSERT_TRUE(session.waitFor([&] { return redrawnAfterSix(session); })) << session.dump();

  EXPECT_TRUE(hasShown(session, 10, 65, ShownCell{'6', 4, 0, false})) << "no red 6 was shown at (10, 65)";
  // The first title stays where it was typed; the second follows the echo's line end.
  EXPECT_TRUE(showsGlyphs(
      session, ExpectedScreen().put(titleText1).put(titleText2).put(retypedText1).put(retypedText2).putMenu()));
  for (const ShownText& text : menuTexts()) EXPECT_TRUE(shows(session, text));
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
  EXPECT_TRUE(showsGlyphs(
      session, ExpectedScreen().put(titleText1).put(titleText2).put(retypedText1).put(retypedText2).putMenu()));
}

TEST(MainMenu, SevenLeavesTheRedBannerAndHandsTheTerminalBack) {
  PtySession session;
  startMenu(session);
  if (HasFatalFailure()) return;

  session.send("7");
  EXPECT_EQ(session.waitExit(), 0) << session.dump();

  const ShownText farewell{14, 1, banner, 4};
  EXPECT_TRUE(showsGlyphs(session, ExpectedScreen().put(farewell)));
  EXPECT_TRUE(shows(session, farewell));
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
  session.captureStderr();  // the words after the report are another test's
  session.writeFile("DATA0", title);
  session.presetCursor(6, 10);
  session.start();
  EXPECT_EQ(session.waitExit(), 1) << session.dump();

  // "Error 5  at pgm-ctr: " and a location of one or more digits, a blank, then nothing.
  const std::optional<std::string> report = reportOn(session, 7, 5);
  ASSERT_TRUE(report) << session.dump();
  const ShownText reportText{7, 1, *report, 7};
  EXPECT_TRUE(shows(session, reportText));
  EXPECT_TRUE(showsGlyphs(session, ExpectedScreen().put(reportText)));
  // The report stays; the shell's prompt starts on the row below it.
  EXPECT_EQ(session.cursor(), (ScreenPosition{8, 1}));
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
