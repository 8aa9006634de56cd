// The preview: pages and the menu drawn by the program's own code off-screen,
// with the art typed in-process, and the text forms they are printed in.
#include <gtest/gtest.h>

#include "CheckFixture.h"
#include "check/CheckError.h"
#include "check/OffScreenProgram.h"
#include "check/PagePreview.h"
#include "check/TypingShell.h"
#include "console/Cp437.h"
#include "support/NullDisplay.h"
#include "support/ScriptedKeys.h"

namespace {

/// A frame of rows of '#' with no colour of its own, and a title screen that
/// leaves the console bright yellow: the frame shows the console state the
/// program's typing of DATA0 left, as in the program.
const std::string frame(24 * 80, '#');
// Nothing resets the colour at the end, so attribute 0x0E (bright 8 plus yellow 6) is still set
// when DATA3 is typed next. A reset here would turn the '#' cells into attribute 7 and break the
// check of cell (5, 1) below.
const std::string titleScreen = "\x1b[2J\x1b[1;33mTITLE";

// A text that does not parse fails the test but does not stop it; the checks that follow then run
// on whatever the grid holds.
Grid gridOf(const std::string& cells) {
  Grid grid;
  EXPECT_TRUE(PagePreview::parseCells(cells, grid));
  return grid;
}

class PreviewTest : public ::testing::Test {
 protected:
  PreviewTest() {
    folder.write("DATA0", titleScreen);
    folder.write("DATA3", frame);
    // "first" and the 29 lines from number 2 on make 30, which is two whole pages of 15. One line
    // fewer and page 2 would end in error 62.
    folder.write("NEWS", headerOf("Ann", "The Title", "2") + "first\r\n" + numberedLines(2, 29));
  }
  TempFolder folder;
};

TEST_F(PreviewTest, APageIsWhatTheViewerDrawsAfterTheMenu) {
  for (int page : {1, 2}) {
    SCOPED_TRACE(page);
    VorqCheck::Outcome outcome = runCheck({"--preview", "--cells", "--page", std::to_string(page), "NEWS"});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    Grid g = gridOf(outcome.out);
    EXPECT_EQ(rowText(g, 2, 52, 60), "The Title");
    EXPECT_EQ(g.at(2, 52).attr, 8);
    EXPECT_EQ(rowText(g, 4, 52, 65), "Written by Ann");
    EXPECT_EQ(rowText(g, 5, 2, 6), page == 1 ? "first" : "line ");
    EXPECT_EQ(g.at(5, 2).attr, 11);
    EXPECT_EQ(g.at(5, 1), (Cell{'#', 0x0E})) << "the frame in the colour DATA0 left the console in";
    EXPECT_EQ(g.at(17, 20), (Cell{' ', 0})) << "the black cells after line 13";
    EXPECT_EQ(rowText(g, 23, 17, 21), "ENTER");
    EXPECT_EQ(g.at(23, 17).attr, 14);
    // The first page is cleared in the menu's echo colour, the second in the
    // prompt's highlight.
    EXPECT_EQ(g.at(25, 1), (Cell{' ', static_cast<std::uint8_t>(page == 1 ? 4 : 14)}));
  }
}

TEST_F(PreviewTest, AllPagesComeInOrder) {
  VorqCheck::Outcome outcome = runCheck({"--preview", "--all", "--cells", "NEWS"});
  // A row is 80 cells of four hex digits and a line feed, 80 * 4 + 1 = 321 bytes, and a page is 25
  // such rows. The pages follow each other with nothing between them, which is why the text can be
  // cut at byte 25 * 321.
  ASSERT_EQ(outcome.out.size(), 2 * 25 * 321u);
  EXPECT_EQ(rowText(gridOf(outcome.out.substr(0, 25 * 321)), 5, 2, 6), "first");
  EXPECT_EQ(rowText(gridOf(outcome.out.substr(25 * 321)), 5, 2, 8), "line 16");
}

TEST_F(PreviewTest, APageThatFailsShowsAsTheProgramLeavesIt) {
  // The header promises two pages but only 20 lines follow, so page 2 finds five of its 15 lines
  // before the data ends.
  folder.write("NEWS", headerOf("Ann", "The Title", "2") + numberedLines(1, 20));
  VorqCheck::Outcome outcome = runCheck({"--preview", "--cells", "--page", "2", "NEWS"});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.err, "NEWS: error 62 on page 2; page 2 is the screen the program leaves\n");
  // The status is 1, yet the output is still a full screen that parses.
  Grid g = gridOf(outcome.out);
  EXPECT_EQ(rowText(g, 20, 1, 20), "Error 62  at pgm-ctr") << "the report below the black cells";
  EXPECT_EQ(rowText(g, 2, 52, 60), "The Title");
  EXPECT_EQ(g.at(5, 2).ch, '#') << "no line of the failing page";
}

// NEWS has two pages, so asking for page 3 throws, as does a missing frame file. A page count of 0
// is different: it is reported through the error text and status 1, with nothing printed.
TEST_F(PreviewTest, SaysWhatItCannotShow) {
  EXPECT_THROW(runCheck({"--preview", "--page", "3", "NEWS"}), CheckError);
  folder.write("NONE", headerOf("Ann", "T", "0") + numberedLines(1, 15));
  VorqCheck::Outcome none = runCheck({"--preview", "NONE"});
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.out, "");
  EXPECT_EQ(none.err, "NONE: no page shows (the page count is below 1)\n");
  std::filesystem::remove(folder.path() / "DATA3");
  EXPECT_THROW(runCheck({"--preview", "NEWS"}), CheckError) << "no frame to type";
}

TEST_F(PreviewTest, TheMenuIsDrawnOverTheTitleScreen) {
  VorqCheck::Outcome outcome = runCheck({"--menu", "--cells"});
  Grid g = gridOf(outcome.out);
  EXPECT_EQ(rowText(g, 1, 1, 5), "TITLE");
  // TITLE keeps its text and its colour, which shows that the menu is drawn without clearing the
  // screen first.
  EXPECT_EQ(g.at(1, 1).attr, 0x0E);
  EXPECT_EQ(rowText(g, 12, 56, 77), "Words of the President");
  // 0x8E is the blink bit 0x80 plus yellow on black, 0x0E.
  EXPECT_EQ(g.at(10, 65), (Cell{'_', 0x8E})) << "the blinking yellow marker";
  std::filesystem::remove(folder.path() / "DATA0");
  EXPECT_THROW(runCheck({"--menu"}), CheckError);
}

TEST(PagePreview, ColourRowsChangeTheAttributeOnlyWhereItChangesAndResetAtTheirEnd) {
  Grid grid;
  for (int c = 1; c <= 80; ++c) grid.at(1, c) = Cell{'-', 7};
  grid.at(1, 2) = Cell{0xC4, 0x8E};  // ─ in blinking yellow
  grid.at(1, 3) = Cell{0xC4, 0x8E};
  std::string text = PagePreview::colourText(grid, ColourMode::trueColour);
  std::string firstRow = text.substr(0, text.find('\n'));
  // The row opens with a reset and both colours of attribute 7. At column 2 only the foreground
  // and blink change, so the background is not repeated; column 3 has the same attribute and adds
  // no sequence. Column 4 goes back to grey and ends the blink with 25. That makes 1 + 2 + 77 = 80
  // glyphs before the closing reset.
  EXPECT_EQ(firstRow,
            "\x1b[0;38;2;170;170;170;48;2;0;0;0m-"
            "\x1b[38;2;255;255;85;5m\xE2\x94\x80\xE2\x94\x80"
            "\x1b[38;2;170;170;170;25m" +
                std::string(77, '-') + "\x1b[0m");
  // Each row ends with a line feed, the last one too.
  std::size_t rows = 0;
  for (char c : text) rows += c == '\n';
  EXPECT_EQ(rows, 25u);
  EXPECT_EQ(PagePreview::colourText(grid, ColourMode::xterm256).substr(0, 21), "\x1b[0;38;5;248;48;5;16m");
}

TEST(PagePreview, PlainRowsAreGlyphsAlone) {
  Grid grid;
  grid.at(25, 80) = Cell{1, 0x4F};
  std::string text = PagePreview::plainText(grid);
  EXPECT_EQ(text.find('\x1b'), std::string::npos);
  // The last four bytes are the three UTF-8 bytes of U+263A and the line feed; the cell's colour
  // 0x4F leaves no trace.
  EXPECT_EQ(text.substr(text.size() - 4), "\xE2\x98\xBA\n") << "byte 1 as its glyph";
  EXPECT_EQ(text.substr(0, 81), std::string(80, ' ') + "\n");
}

TEST(PagePreview, CellsReadBackAsTheyWere) {
  Grid grid;
  // The product runs up to 2000 and is cut to its low byte, so control bytes and bytes above 127
  // occur among the characters. The sum gives attributes from 2 to 105.
  for (int r = 1; r <= 25; ++r)
    for (int c = 1; c <= 80; ++c)
      grid.at(r, c) = Cell{static_cast<std::uint8_t>(r * c), static_cast<std::uint8_t>(r + c)};
  Grid back;
  ASSERT_TRUE(PagePreview::parseCells(PagePreview::cellsText(grid), back));
  EXPECT_EQ(back, grid);
  // One cell instead of 25 rows of 80 is refused.
  EXPECT_FALSE(PagePreview::parseCells("0007\n", back));
  std::string bad = PagePreview::cellsText(grid);
  // Index 5 lies within the four digits of the second cell (4 to 7), so the length stays right and
  // only the digit is wrong.
  bad[5] = 'x';
  EXPECT_FALSE(PagePreview::parseCells(bad, back));
}

TEST(TypingShell, TypesUpToByte26AtTheCursorAndLeavesTheScreensCursor) {
  TempFolder folder;
  folder.write("DATA3",
               "ab\x1b[1;31mc\x1a"
               "never");
  NullDisplay display;
  ScriptedKeys keys;
  ToneQueue tones([] {}, std::chrono::milliseconds(0));
  TextScreen screen(display, keys, tones);
  ConsoleDevice console(screen, tones);
  TypingShell shell(screen, console, folder.path());
  screen.locate(3, 7);
  screen.setColour(2);
  shell.runShell("Type DATA3");
  // The text starts at the screen's cursor, (3, 7), and the byte 26 ends it: columns 10 and 11
  // stay blank.
  EXPECT_EQ(rowText(screen.grid(), 3, 7, 11), "abc  ");
  // 1;31 is bright 8 plus red 4, so 0x0C.
  EXPECT_EQ(screen.grid().at(3, 9), (Cell{'c', 0x0C}));
  // The typing moves and colours through the console device, which has its own cursor and
  // attribute; the screen's stay at (3, 7) and 2.
  EXPECT_EQ(screen.cursor(), (Position{3, 7}));
  EXPECT_EQ(screen.attribute(), 2);
  // This folder has no DATA0. The shell notes the name instead of throwing, and the run still
  // counts.
  shell.runShell("Type DATA0");
  EXPECT_EQ(shell.missing(), std::set<std::string>{"DATA0"});
  EXPECT_EQ(shell.runs(), 2);

  // Without a folder the shell types nothing, but it goes on counting its runs.
  TypingShell silent(screen, console, std::nullopt);
  Grid before = screen.grid();
  silent.runShell("Type DATA3");
  EXPECT_EQ(screen.grid(), before);
  EXPECT_EQ(silent.runs(), 1);
}

}  // namespace
