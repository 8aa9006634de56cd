// Where texts land on the text screen: the fit rule, wraps, scrolling,
// control bytes and the range errors.
#include "console/TextScreen.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "support/ErrorOf.h"
#include "support/NullDisplay.h"
#include "support/ScriptedKeys.h"
#include "system/ServiceError.h"

namespace {

struct ScreenFixture {
  NullDisplay display;
  ScriptedKeys keys;
  // The callback reaches into display from the queue's thread, so display has to be declared
  // before tones and thus outlive it. The length of zero keeps the tones from slowing the tests.
  ToneQueue tones{[this] { display.bell(); }, std::chrono::milliseconds(0)};
  TextScreen screen{display, keys, tones};

  /// Marks every row with its number so that scrolling shows.
  void numberRows() {
    // Row 1 gets 'A', row 24 'X' and row 25 'Y'. After one scroll (1, 1) holds 'B', after two 'C'.
    // The cursor is left at (25, 2), so a test has to locate before it writes.
    for (int r = 1; r <= screenRows; ++r) {
      screen.locate(r, 1);
      screen.putChar(static_cast<unsigned char>('A' + r - 1));
    }
  }
};

TEST(TextScreen, PlacesTextsByTheFitRule) {
  struct Case {
    const char* name;
    Position at;
    std::string text;
    bool lineEndAfter;
    Position firstByte;
    Position cursorAfter;
  };
  // A text of at most 80 bytes that is too long for the rest of its row starts on the next one.
  // From column 56, 25 bytes end in column 80 and stay, while 26 move. Longer texts wrap in place:
  // 100 bytes from column 2 put 79 on row 5 and 21 on row 6, which leaves the cursor in column 22.
  // The last case has 7 bytes, which from column 75 would reach 81, although only two of them
  // show.
  const Case cases[] = {
      {"80 bytes fill row 14", {14, 1}, std::string(80, 'x'), false, {14, 1}, {15, 1}},
      {"endLine after a full row skips one", {14, 1}, std::string(80, 'x'), true, {14, 1}, {16, 1}},
      {"26 blanks from 56 start on the next row", {16, 56}, std::string(26, '#'), false, {17, 1}, {17, 27}},
      {"25 bytes from 56 fit", {16, 56}, std::string(25, '#'), false, {16, 56}, {17, 1}},
      {"100 bytes wrap from where they start", {5, 2}, std::string(100, 'y'), false, {5, 2}, {6, 22}},
      {"24 bytes on row 23 then endLine", {23, 10}, std::string(24, 'z'), true, {23, 10}, {24, 1}},
      {"control bytes count in the length", {3, 75}, std::string("ab\x1c\x1c\x1c\x1c\x1c"), false, {4, 1}, {4, 8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScreenFixture f;
    f.screen.locate(c.at.row, c.at.column);
    f.screen.printText(c.text);
    if (c.lineEndAfter) f.screen.endLine();
    EXPECT_EQ(f.screen.grid().at(c.firstByte.row, c.firstByte.column).ch, static_cast<unsigned char>(c.text[0]));
    EXPECT_EQ(f.screen.cursor(), c.cursorAfter);
    // When the fit rule moves a text, no part of it may stay on the row it left.
    if (c.firstByte.row != c.at.row) {
      EXPECT_EQ(rowText(f.screen.grid(), c.at.row), std::string(80, ' '));
    }
  }
}

TEST(TextScreen, FullRowFromColumnOneLeavesTheNextRowUntouchedAfterEndLine) {
  ScreenFixture f;
  f.screen.locate(15, 1);
  f.screen.printText("keep me");
  f.screen.locate(14, 1);
  f.screen.printText(std::string(80, 'x'));
  // The full row has already taken the cursor to (15, 1), so this line end only moves it on to row
  // 16. It must not blank the row it passes.
  f.screen.endLine();
  EXPECT_EQ(rowText(f.screen.grid(), 15, 1, 7), "keep me");
}

TEST(TextScreen, WrapOnRow24WaitsForTheNextByte) {
  ScreenFixture f;
  f.numberRows();
  f.screen.locate(24, 1);
  f.screen.printText(std::string(80, 'x'));
  // On the rows above, a full row moves the cursor on at once. Here that would scroll, so the
  // cursor stays in column 80 and the wrap is only remembered.
  EXPECT_TRUE(f.screen.wrapPending());
  EXPECT_EQ(f.screen.grid().at(1, 1).ch, 'A') << "no scroll before the next byte";
  EXPECT_EQ(f.screen.cursor(), (Position{24, 80}));

  f.screen.endLine();  // the pending wrap scrolls, then the line end scrolls again
  EXPECT_EQ(f.screen.grid().at(1, 1).ch, 'C');
  // Two scrolls carried the x's from row 24 to row 22.
  EXPECT_EQ(rowText(f.screen.grid(), 22), std::string(80, 'x'));
  EXPECT_EQ(f.screen.grid().at(25, 1).ch, 'Y') << "row 25 never scrolls";
  EXPECT_EQ(f.screen.cursor(), (Position{24, 1}));
}

TEST(TextScreen, PendingWrapIsClearedByLocateAndClearAndKeptByEmptyText) {
  ScreenFixture f;
  f.numberRows();
  f.screen.locate(25, 1);
  f.screen.printText(std::string(80, 'r'));  // row 25 wraps to row 24, pending
  EXPECT_TRUE(f.screen.wrapPending());
  // With no byte to place, an empty text must not resolve the wrap, so row 1 still holds 'A'
  // below.
  f.screen.printText("");
  EXPECT_TRUE(f.screen.wrapPending());
  EXPECT_EQ(f.screen.grid().at(1, 1).ch, 'A');
  f.screen.locate(3, 3);
  EXPECT_FALSE(f.screen.wrapPending());
  // Writes a glyph because a wrap that was still pending would show its scroll only now.
  f.screen.putChar('k');
  EXPECT_EQ(f.screen.grid().at(1, 1).ch, 'A') << "locate dropped the scroll";
  EXPECT_EQ(f.screen.grid().at(3, 3).ch, 'k');
}

TEST(TextScreen, MoreBytesAfterAWrapOnRow24ScrollAtOnce) {
  ScreenFixture f;
  f.numberRows();
  // From column 71 only 10 columns are left, so the 12 bytes go to the next row as a whole,
  // although the first 10 would have fitted.
  f.screen.locate(24, 71);
  f.screen.printText(std::string(10, 'a') + "bc");  // 12 bytes do not fit: line end first
  // The fit rule's line end from row 24 scrolls once; the text then starts at (24, 1).
  EXPECT_EQ(f.screen.grid().at(1, 1).ch, 'B');
  EXPECT_EQ(rowText(f.screen.grid(), 24, 1, 12), "aaaaaaaaaabc");

  ScreenFixture g;
  g.numberRows();
  g.screen.locate(24, 1);
  // The first 80 bytes fill row 24 and leave the wrap pending. The 81st resolves it: the full row
  // scrolls up to row 23 and the last 'q' lands at (24, 1).
  g.screen.printText(std::string(81, 'q'));  // longer than 80: no fit rule, wraps in the write
  EXPECT_FALSE(g.screen.wrapPending());
  EXPECT_EQ(g.screen.grid().at(1, 1).ch, 'B');
  EXPECT_EQ(rowText(g.screen.grid(), 23), std::string(80, 'q'));
  EXPECT_EQ(g.screen.grid().at(24, 1).ch, 'q');
  EXPECT_EQ(g.screen.cursor(), (Position{24, 2}));
}

TEST(TextScreen, LineEndOnRows24And25ScrollsRowsOneTo24Only) {
  // A line end on row 25 also goes to row 24 and scrolls, since there is no row below it to move
  // to.
  for (int row : {24, 25}) {
    SCOPED_TRACE(row);
    ScreenFixture f;
    f.numberRows();
    // Set after the rows are numbered, so that attribute 3 can only come from the row that the
    // scroll brings in.
    f.screen.setColour(3);
    f.screen.locate(row, 5);
    f.screen.endLine();
    EXPECT_EQ(f.screen.grid().at(1, 1).ch, 'B');
    EXPECT_EQ(f.screen.grid().at(23, 1).ch, 'X');
    EXPECT_EQ(f.screen.grid().at(24, 1), (Cell{' ', 3})) << "new row blank in the current attribute";
    EXPECT_EQ(f.screen.grid().at(25, 1).ch, 'Y');
    EXPECT_EQ(f.screen.cursor(), (Position{24, 1}));
  }
}

TEST(TextScreen, ControlBytesActInsteadOfShowing) {
  struct Case {
    const char* name;
    Position at;
    std::string bytes;
    Position cursorAfter;
  };
  // Tab stops lie at columns 1, 9, 17 and so on, so a tab from 8 and one from 1 both end at 9.
  // Right and left run over the row ends, except where that would leave the screen or scroll:
  // right stays at column 80 on rows 24 and 25, and left stays at home. Up and down keep the
  // column and stop at rows 1 and 24.
  const Case cases[] = {
      {"tab from column 1", {3, 1}, "\t", {3, 9}},
      {"tab from column 8", {3, 8}, "\t", {3, 9}},
      {"tab from column 9", {3, 9}, "\t", {3, 17}},
      {"tab ending in column 80 wraps", {3, 75}, "\t", {4, 1}},
      {"LF is a line end", {3, 40}, "\n", {4, 1}},
      {"CR is a line end", {3, 40}, "\r", {4, 1}},
      {"11 homes", {9, 40}, "\x0b", {1, 1}},
      {"28 right", {3, 40}, "\x1c", {3, 41}},
      {"28 right from column 80", {3, 80}, "\x1c", {4, 1}},
      {"28 right stays at 80 on row 24", {24, 80}, "\x1c", {24, 80}},
      {"28 right stays at 80 on row 25", {25, 80}, "\x1c", {25, 80}},
      {"29 left", {3, 40}, "\x1d", {3, 39}},
      {"29 left from column 1", {3, 1}, "\x1d", {2, 80}},
      {"29 left at home", {1, 1}, "\x1d", {1, 1}},
      {"30 up", {3, 40}, "\x1e", {2, 40}},
      {"30 up on row 1", {1, 40}, "\x1e", {1, 40}},
      {"31 down", {23, 40}, "\x1f", {24, 40}},
      {"31 down from row 24", {24, 40}, "\x1f", {24, 40}},
      {"7 leaves the cursor", {3, 40}, "\x07", {3, 40}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScreenFixture f;
    // Colour 5 differs from the attribute of an untouched cell, so counting the cells that carry
    // it counts the cells written.
    f.screen.setColour(5);
    f.screen.locate(c.at.row, c.at.column);
    for (unsigned char b : c.bytes) f.screen.putChar(b);
    EXPECT_EQ(f.screen.cursor(), c.cursorAfter);
    // Only a tab writes: blanks in the current attribute.
    int written = 0;
    for (int r = 1; r <= screenRows; ++r)
      for (int col = 1; col <= screenColumns; ++col) written += f.screen.grid().at(r, col).attr == 5;
    // A tab writes up to the next stop: 8 blanks from column 1, 1 from column 8, and 6 from column
    // 75, which fill columns 75 to 80 and so wrap.
    int expected = c.bytes == "\t" ? 8 - (c.at.column - 1) % 8 : 0;
    EXPECT_EQ(written, expected);
  }
}

TEST(TextScreen, StoresOtherControlBytesAsGlyphs) {
  ScreenFixture f;
  f.screen.locate(2, 1);
  // The length is given because the third byte is zero and would otherwise end the string after
  // two bytes.
  f.screen.printText(std::string("\x08\x1b\x00\x01\x0e\x1a\xff", 7));
  EXPECT_EQ(rowText(f.screen.grid(), 2, 1, 7), std::string("\x08\x1b\x00\x01\x0e\x1a\xff", 7));
  EXPECT_EQ(f.screen.cursor(), (Position{2, 8}));
}

TEST(TextScreen, FormFeedClearsInTheMiddleOfAText) {
  ScreenFixture f;
  f.screen.setColour(2);
  f.screen.locate(10, 10);
  f.screen.printText("ab\fcd");
  // The form feed also homes the cursor, so "cd" starts at (1, 1) and not behind the place where
  // "ab" stood.
  EXPECT_EQ(rowText(f.screen.grid(), 1, 1, 3), "cd ");
  EXPECT_EQ(rowText(f.screen.grid(), 10, 10, 12), "   ");
  // Unlike a scroll, a clear takes in row 25 as well, and blanks it in the current attribute.
  EXPECT_EQ(f.screen.grid().at(25, 80), (Cell{' ', 2}));
}

TEST(TextScreen, BellPlaysATone) {
  NullDisplay display;
  ScriptedKeys keys;
  // Atomic because the queue's thread counts while the test's thread reads.
  std::atomic<int> rings{0};
  ToneQueue tones([&] { ++rings; }, std::chrono::milliseconds(0));
  TextScreen screen(display, keys, tones);
  screen.locate(2, 2);
  screen.putChar(7);
  screen.printText("\a\a");
  // A bell byte neither moves the cursor nor stores a glyph, whether it comes through putChar or
  // inside a text.
  EXPECT_EQ(screen.cursor(), (Position{2, 2}));
  EXPECT_EQ(rowText(screen.grid(), 2, 1, 3), "   ");
  // The tones sound on the queue's own thread.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (rings < 3 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  EXPECT_EQ(rings, 3);
}

TEST(TextScreen, ColoursSetOnlyTheForegroundAndBlink) {
  struct Case {
    int colour;
    unsigned char attr;
  };
  // Colours 16 to 31 are 0 to 15 with the blink bit 0x80 added: 30 is 14 with blink, so 0x0E
  // becomes 0x8E. The three bits between, for the background, stay zero.
  const Case cases[] = {{0, 0x00}, {7, 0x07}, {15, 0x0F}, {16, 0x80}, {30, 0x8E}, {31, 0x8F}};
  for (const Case& c : cases) {
    ScreenFixture f;
    f.screen.setColour(c.colour);
    f.screen.printText("a");
    EXPECT_EQ(f.screen.grid().at(1, 1).attr, c.attr) << c.colour;
  }
}

TEST(TextScreen, ClearScreenUsesTheCurrentAttribute) {
  ScreenFixture f;
  f.screen.setColour(4);
  f.screen.locate(20, 20);
  f.screen.clearScreen();
  for (int r = 1; r <= screenRows; ++r)
    for (int c = 1; c <= screenColumns; ++c) ASSERT_EQ(f.screen.grid().at(r, c), (Cell{' ', 4}));
  EXPECT_EQ(f.screen.cursor(), (Position{1, 1}));
}

TEST(TextScreen, RaisesError5OutOfRangeAndChangesNothing) {
  ScreenFixture f;
  f.screen.locate(7, 7);
  f.screen.setColour(9);
  // Each position lies just outside one bound: rows run from 1 to 25 and columns from 1 to 80.
  for (Position p : {Position{26, 1}, Position{0, 1}, Position{1, 81}, Position{1, 0}})
    EXPECT_EQ(errorOf([&] { f.screen.locate(p.row, p.column); }), 5);
  EXPECT_EQ(errorOf([&] { f.screen.setColour(32); }), 5);
  EXPECT_EQ(errorOf([&] { f.screen.setColour(-1); }), 5);
  EXPECT_EQ(errorOf([&] { f.screen.readKeys(-1); }), 5);
  // The refused calls must leave the earlier position and colour in force, so the arguments have
  // to be checked before anything is stored.
  EXPECT_EQ(f.screen.cursor(), (Position{7, 7}));
  EXPECT_EQ(f.screen.attribute(), 9);
  // errorOf gives 0 when nothing is raised. Row 25 is a valid target for locate even though wraps
  // and line ends never lead to it.
  EXPECT_EQ(errorOf([&] { f.screen.locate(25, 1); }), 0);
}

TEST(TextScreen, ReadsKeysInOrderWithoutShowingThem) {
  ScreenFixture f;
  f.keys.type(std::string("\r\0a", 3));
  f.keys.leftArrow();
  Grid before = f.screen.grid();
  // Asking for no keys must not take one: the next call still gets the '\r' first.
  EXPECT_EQ(f.screen.readKeys(0), "");
  EXPECT_EQ(f.screen.readKeys(2), std::string("\r\0", 2));
  // The left arrow arrives as a zero byte, so in this string it looks the same as the zero typed
  // before it.
  EXPECT_EQ(f.screen.readKeys(2), std::string("a\0", 2));
  EXPECT_EQ(f.screen.grid(), before);
  EXPECT_FALSE(f.display.lastVisible);
}

// The display takes over only the rows a paint names, so a change without its
// mark leaves the display behind the model.
TEST(TextScreen, APaintShowsEveryChangeSinceTheLast) {
  struct Case {
    const char* name;
    std::function<void(TextScreen&)> change;
  };
  const Case cases[] = {
      {"a glyph", [](TextScreen& s) { s.putChar('x'); }},
      {"a text moved to the next row", [](TextScreen& s) { s.printText(std::string(30, 't')); }},
      {"a wrap from row 23 into row 24", [](TextScreen& s) { s.printText(std::string(100, 'w')); }},
      {"a scroll from row 24",
       [](TextScreen& s) {
         s.locate(24, 1);
         s.endLine();
       }},
      {"a wrap on row 24 resolved by a glyph",
       [](TextScreen& s) {
         s.locate(24, 1);
         s.printText(std::string(81, 'q'));
       }},
      {"a tab", [](TextScreen& s) { s.putChar('\t'); }},
      {"a form feed", [](TextScreen& s) { s.printText("ab\fcd"); }},
      {"a clear", [](TextScreen& s) { s.clearScreen(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScreenFixture f;
    f.numberRows();
    f.screen.setColour(3);
    // From column 60, 21 columns are left. The 30 bytes therefore move to row 24, while the 100
    // bytes put 21 on row 23 and 79 on row 24, just short of a pending wrap.
    f.screen.locate(23, 60);
    // Brings the display level with the grid first, so that the second paint has to carry exactly
    // what the case changed.
    f.screen.paint();
    ASSERT_EQ(f.display.last, f.screen.grid());
    c.change(f.screen);
    f.screen.paint();
    EXPECT_EQ(f.display.last, f.screen.grid());
    EXPECT_EQ(f.display.lastCursor, f.screen.cursor());
  }
}

// Whatever rows the grid it starts from was marked with: the display has shown none of it.
TEST(TextScreen, TheFirstPaintShowsTheWholeGrid) {
  Grid start;
  for (int r = 1; r <= screenRows; ++r) start.fill(r, 1, screenColumns, Cell{static_cast<std::uint8_t>('a' + r), 0x1E});
  // Takes the marks that the fills left before the screen gets the grid. A first paint that went
  // by marks alone would then miss rows the display has never had.
  start.takeChangedRows();
  NullDisplay display;
  ScriptedKeys keys;
  ToneQueue tones([] {}, std::chrono::milliseconds(0));
  TextScreen screen(display, keys, tones, {5, 5}, start);
  screen.paint();
  EXPECT_EQ(display.last, start);
  EXPECT_EQ(display.lastCursor, (Position{5, 5}));
}

// The model changes at every operation; the display catches up in one paint
// as the program waits for a key, and not in between.
TEST(TextScreen, PaintsOnceBeforeEachWaitForAKey) {
  ScreenFixture f;
  f.keys.type("abc");
  f.screen.locate(3, 4);
  f.screen.putChar('p');
  f.screen.printText("qr");
  // Shown and hidden again before any paint, so the display must never get to see the cursor.
  f.screen.setCursorVisible(true);
  f.screen.setCursorVisible(false);
  EXPECT_EQ(f.display.presents, 0);

  // The first wait paints all that was written above. The second finds nothing new and must not
  // paint again.
  EXPECT_EQ(f.screen.readKeys(2), "ab");
  EXPECT_EQ(f.display.presents, 1) << "nothing changed between the two keys";
  EXPECT_EQ(rowText(f.display.last, 3, 4, 6), "pqr");
  EXPECT_EQ(f.display.last, f.screen.grid());
  EXPECT_EQ(f.display.lastCursor, (Position{3, 7}));
  EXPECT_FALSE(f.display.lastVisible);

  // A cursor that moves or comes to show is painted too.
  f.screen.locate(9, 9);
  f.screen.setCursorVisible(true);
  EXPECT_EQ(f.screen.readKey().byte, 'c');
  EXPECT_EQ(f.display.presents, 2);
  // Only the cursor changed since the last paint, so this paint names no rows and still has to
  // pass on the position and visibility.
  EXPECT_EQ(f.display.reported.back(), 0u);
  EXPECT_EQ(f.display.lastCursor, (Position{9, 9}));
  EXPECT_TRUE(f.display.lastVisible);
}

// What was written before a tone is on the screen while it sounds.
TEST(TextScreen, PaintsBeforeATone) {
  ScreenFixture f;
  f.screen.locate(2, 1);
  f.screen.printText("ab\acd");
  // The one paint comes from the bell byte, after "ab" is stored and before "cd" is. Nothing
  // paints afterwards, so the display still lacks "cd" while the grid has it.
  ASSERT_EQ(f.display.presents, 1);
  EXPECT_EQ(rowText(f.display.last, 2, 1, 4), "ab  ");
  EXPECT_EQ(f.display.lastCursor, (Position{2, 3}));
  EXPECT_EQ(rowText(f.screen.grid(), 2, 1, 4), "abcd");
}

TEST(TextScreen, TellsWhereTheLastTextWentAndHowOftenItScrolled) {
  struct Case {
    const char* name;
    Position at;
    std::string text;
    TextSpan span;
    long scrolls;
  };
  // A span runs from the first stored byte to the last, each at the place where it was written.
  // From column 52, 29 bytes end in column 80, 30 move to row 3, and 81 wrap with 52 of them on
  // row 3. In the last case each '\r' scrolls once, yet the span still begins at (24, 1), where
  // the 'a' was stored before it moved up.
  const Case cases[] = {
      {"fits", {2, 52}, std::string(29, 't'), {{2, 52}, {2, 80}, true}, 0},
      {"moved by the fit rule", {2, 52}, std::string(30, 't'), {{3, 1}, {3, 30}, true}, 0},
      {"wraps from where it starts", {2, 52}, std::string(81, 't'), {{2, 52}, {3, 52}, true}, 0},
      {"a tab's blanks are stored bytes", {7, 1}, "\tx", {{7, 1}, {7, 9}, true}, 0},
      {"control bytes only store nothing", {7, 5}, "\x1c\x1d", {}, 0},
      {"empty", {7, 5}, "", {}, 0},
      {"moved off row 24 by the fit rule", {24, 79}, "abc", {{24, 1}, {24, 3}, true}, 1},
      {"line ends inside the text scroll from row 24", {24, 1}, "a\rb\rc", {{24, 1}, {24, 1}, true}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScreenFixture f;
    f.screen.locate(9, 9);
    // Leaves a span behind, so that a text which stores nothing is seen to reset it and not to
    // keep the old one.
    f.screen.printText("before");
    f.screen.locate(c.at.row, c.at.column);
    f.screen.printText(c.text);
    TextSpan span = f.screen.lastText();
    EXPECT_EQ(span.stored, c.span.stored);
    if (c.span.stored) {
      EXPECT_EQ(span.first, c.span.first);
      EXPECT_EQ(span.last, c.span.last);
    }
    // The count runs from the start of the screen. Printing on row 9 does not scroll, so the total
    // belongs to the case alone.
    EXPECT_EQ(f.screen.scrolls(), c.scrolls);
  }
}

}  // namespace
