// The first paint on a UTF-8 terminal, whose cursor position is asked at the
// start: a title that clears the screen first draws without the answer, one
// that is typed at the cursor waits for it and lands where it says; an answer
// that comes late, or never, is no key.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "ExpectedScreen.h"
#include "PtySession.h"

namespace {

/// The demo's way: colours reset, the screen cleared, the cursor home.
const std::string clearingTitle = "\x1b[0m\x1b[2J\x1b[1Hclearing title\r\n";
/// Typed wherever the cursor stands.
const std::string plainTitle = "plain title\r\n";

TEST(FirstPaint, WaitsForTheCursorAnswerOnlyWhenTheTitleDependsOnIt) {
  struct Case {
    const char* name;
    const std::string& title;
    bool answers;          // the terminal's answer comes at all, later
    ShownText titleShown;  // where the title lands
  };
  const Case cases[] = {
      {"a clearing title, the answer late", clearingTitle, true, {1, 1, "clearing title", 7}},
      {"a clearing title, no answer", clearingTitle, false, {1, 1, "clearing title", 7}},
      {"a plain title, the answer late", plainTitle, true, {6, 10, "plain title", 7}},
      // Without an answer the start is taken as the top-left, after the wait.
      {"a plain title, no answer", plainTitle, false, {1, 1, "plain title", 7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PtySession session;
    session.writeFile("DATA0", c.title);
    session.presetCursor(6, 10);
    session.holdReplies();
    session.start();
    bool dependsOnStart = &c.title == &plainTitle;
    if (c.answers && dependsOnStart) {
      ASSERT_TRUE(session.waitFor([&] { return session.output().find("\x1b[6n") != std::string::npos; }));
      // Time for a program that did not wait to draw the menu: it must not have.
      session.waitFor([] { return false; }, std::chrono::milliseconds(100));
      EXPECT_FALSE(menuDrawn(session)) << "drawn before the answer came\n" << session.dump();
      session.releaseReplies();
    }
    ASSERT_TRUE(session.waitFor([&] { return menuDrawn(session); })) << session.dump();
    EXPECT_TRUE(shows(session, c.titleShown)) << session.dump();
    for (const ShownText& text : menuTexts()) EXPECT_TRUE(shows(session, text)) << session.dump();
    if (c.answers && !dependsOnStart) session.releaseReplies();  // the answer after the menu
    // The answer is no key: the menu would echo one at (10, 65) and draw again.
    session.waitFor([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(glyphsShown(session, 10, 65), "_") << session.dump();
    session.send("7");
    EXPECT_EQ(session.waitExit(), 0) << session.dump();
  }
}

}  // namespace
