// vorq-check against the running program: the preview of every demo page
// shows the cells the program shows in the pseudo-terminal, a UTF-8 file with
// LF line ends pages through once converted, and the coloured text preview
// draws the same cells on a terminal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ExpectedScreen.h"
#include "PtySession.h"
#include "check/PagePreview.h"
#include "console/Cp437.h"

namespace {

/// Copies the files of folder `from` into folder `to`.
void copyFiles(const std::filesystem::path& from, const std::filesystem::path& to) {
  for (const auto& entry : std::filesystem::directory_iterator(from))
    if (entry.is_regular_file())
      std::filesystem::copy_file(entry.path(), to / entry.path().filename(),
                                 std::filesystem::copy_options::overwrite_existing);
}

/// What vorq-check printed on standard output, run with `arguments` as if in
/// `folder`: its files are copied in, and what it leaves is copied back.
std::string runCheck(const std::filesystem::path& folder, const std::vector<std::string>& arguments) {
  PtySession run;
  copyFiles(folder, run.folder());
  run.captureStdout();
  run.captureStderr();
  std::vector<std::string> argv{VORQ_CHECK_BINARY};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  run.start(argv);
  EXPECT_EQ(run.waitExit(), 0) << run.capturedStderr();
  if (folder != VORQ_DEMO_DIR) copyFiles(run.folder(), folder);
  return run.capturedStdout();
}

/// The screens of `--preview --all --cells`, one grid a page.
std::vector<Grid> previewPages(const std::filesystem::path& folder, const std::string& file) {
  const std::string cells = runCheck(folder, {"--preview", "--all", "--cells", file});
  constexpr std::size_t pageLength = 25 * (80 * 4 + 1);
  std::vector<Grid> pages(cells.size() / pageLength);
  for (std::size_t p = 0; p < pages.size(); ++p)
    EXPECT_TRUE(PagePreview::parseCells(cells.substr(p * pageLength, pageLength), pages[p]));
  EXPECT_EQ(cells.size() % pageLength, 0u);
  return pages;
}

/// A grid as the terminal shows it: each byte as the one its glyph stands
/// for (0 and 255 show as blanks), the attribute as PC colours and blink.
ExpectedScreen shownAs(const Grid& grid, int firstRow = 1) {
  ExpectedScreen screen(ShownCell{' ', 7, 0, false});
  for (int r = firstRow; r <= 25; ++r) {
    for (int c = 1; c <= 80; ++c) {
      const Cell& cell = grid.at(r, c);
      screen.at(r - firstRow + 1, c) = ShownCell{Cp437::fromUnicode(Cp437::codePoint(cell.ch)).value_or(0),
                                                 cell.attr & 0x0F, (cell.attr >> 4) & 0x07, (cell.attr & 0x80) != 0};
    }
  }
  return screen;
}

/// Pages through the newsletter of `key` in the program and compares each
/// page, as it waits for its key, with the preview's.
void compareEveryPage(PtySession& session, const char* key, const std::vector<Grid>& pages) {
  ASSERT_TRUE(session.waitFor([&] { return menuDrawn(session); })) << session.dump();
  session.send(key);
  for (std::size_t p = 0; p < pages.size(); ++p) {
    SCOPED_TRACE("page " + std::to_string(p + 1));
    // A page turn sends only what differs from the page before, so the page
    // is known by its whole screen.
    ASSERT_TRUE(session.waitFor([&] {
      return session.cell(23, 21) == ShownCell{'R', 14, 0, false} && showsScreen(session, shownAs(pages[p]));
    })) << session.dump();
    session.send("\r");
  }
  ASSERT_TRUE(session.waitFor([&] { return menuDrawn(session) && session.textAt(10, 52, 13) == "Your Choice ["; }))
      << "back at the menu after the last page\n"
      << session.dump();
  session.send("7");
  EXPECT_EQ(session.waitExit(), 0);
}

TEST(CheckTest, ThePreviewOfEachDemoPageIsWhatTheProgramShows) {
  struct Case {
    const char* key;
    const char* file;
    std::size_t pages;
  };
  for (const Case& c : {Case{"1", "DATA5", 3}, Case{"2", "DATA6", 4}, Case{"3", "DATA7", 3}}) {
    SCOPED_TRACE(c.file);
    std::vector<Grid> pages = previewPages(VORQ_DEMO_DIR, c.file);
    ASSERT_EQ(pages.size(), c.pages);
    PtySession session;
    session.copyDemoFiles();
    session.start();
    compareEveryPage(session, c.key, pages);
  }
}

TEST(CheckTest, AUtf8FileWithLfLineEndsPagesThroughOnceFixed) {
  // Accents, a box rule and a block in UTF-8; LF line ends; 20 lines and a
  // page count of 1, which --count makes 2.
  std::string text = "Zo\xC3\xAB\nCaf\xC3\xA9 \xE2\x94\x80 News\nextra\n1\n";
  for (int i = 1; i <= 20; ++i) text += "line " + std::to_string(i) + " \xC3\xA0 \xE2\x96\x88\n";
  PtySession session;
  session.copyDemoFiles();
  session.writeFile("NEWS.TXT", text);
  const std::string fixed = runCheck(session.folder(), {"--fix", "--count", "NEWS.TXT", "DATA5"});
  EXPECT_NE(fixed.find("DATA5:4: note: page count 2"), std::string::npos) << fixed;
  // The program's folder now holds the converted DATA5 in place of the demo's.
  const std::vector<Grid> pages = previewPages(session.folder(), "DATA5");
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[0].at(2, 52 + 3).ch, 0x82) << "é as code page 437";
  EXPECT_EQ(pages[0].at(5, 2 + 7).ch, 0x85) << "à";
  EXPECT_EQ(pages[1].at(5, 2 + 10).ch, 0xDB) << "the block of line 16";
  session.start();
  compareEveryPage(session, "1", pages);
}

TEST(CheckTest, TheColouredPreviewDrawsItsCellsOnATerminal) {
  std::vector<Grid> pages = previewPages(VORQ_DEMO_DIR, "DATA6");
  ASSERT_FALSE(pages.empty());
  PtySession session;
  session.copyDemoFiles();
  session.start({VORQ_CHECK_BINARY, "--preview", "--page", "1", "DATA6"});
  EXPECT_EQ(session.waitExit(), 0);
  // 25 rows, each with its line end: the terminal has scrolled one row, so
  // rows 2 to 25 of the page stand on rows 1 to 24.
  ExpectedScreen expected = shownAs(pages[0], 2);
  for (int c = 1; c <= 80; ++c) expected.at(25, c) = session.cell(25, c);
  EXPECT_TRUE(showsScreen(session, expected));
  for (int c = 1; c <= 80; ++c) EXPECT_EQ(session.cell(25, c).ch, ' ');
}

TEST(CheckTest, ATitleScreenThatDoesNotPlaceItselfIsTypedWhereTheCheckSays) {
  // No clear and no cursor position: the program types it wherever the
  // cursor stands, which after a newsletter's last page is (24, 1).
  PtySession session;
  session.copyDemoFiles();
  session.writeFile("DATA0", "\x1b[0mTITLE");
  const std::string found = runCheck(session.folder(), {"DATA0"});
  EXPECT_NE(found.find("from (24, 1) after a newsletter's last page, where it draws elsewhere"), std::string::npos)
      << found;
  session.start();
  ASSERT_TRUE(session.waitFor([&] { return menuDrawn(session) && session.textAt(1, 1, 5) == "TITLE"; }))
      << session.dump();
  session.send("1");
  ASSERT_TRUE(session.waitFor([&] { return session.textAt(23, 10, 5) == "Press"; })) << session.dump();
  // Keys typed ahead turn the following pages: the demo's DATA5 has three.
  session.send("\r\r\r");
  ASSERT_TRUE(session.waitFor([&] { return menuDrawn(session) && session.textAt(24, 1, 5) == "TITLE"; }))
      << session.dump();
  session.send("7");
  EXPECT_EQ(session.waitExit(), 0);
}

TEST(CheckTest, TheExitStatusSaysWhatWasFound) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    int status;
    const char* out;  // the start of standard output
  };
  const Case cases[] = {
      {"the demo's art and newsletters",
       {"--strict", "DATA0", "DATA3", "DATA5", "DATA6", "DATA7"},
       0,
       "DATA0:1: note:"},
      {"a newsletter on which no page shows", {"NOPAGE"}, 1, "NOPAGE:1: note: author"},
      {"art under another name with a warning, strict", {"--strict", "LOGO"}, 1, "LOGO:1: note: screen art"},
      {"art given to the preview", {"--preview", "DATA0"}, 2, ""},
      {"-h", {"-h"}, 0, "usage: vorq-check"},
      {"-V", {"-V"}, 0, "vorq-check "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PtySession run;
    run.copyDemoFiles();
    run.writeFile("NOPAGE", "Ann\r\nTitle\r\nextra\r\n0\r\n");
    run.writeFile("LOGO", "\x1b[0m\x1b[2J\x1b[25;80H#");
    run.captureStdout();
    run.captureStderr();
    std::vector<std::string> argv{VORQ_CHECK_BINARY};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    run.start(argv);
    EXPECT_EQ(run.waitExit(), c.status) << run.capturedStdout() << run.capturedStderr();
    EXPECT_TRUE(run.capturedStdout().starts_with(c.out)) << run.capturedStdout();
  }
}

}  // namespace
