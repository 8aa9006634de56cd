// Another program's output on the screen: the teletype rules, the full-screen
// scroll and the ANSI escape sequences, byte strings against cells and cursor.
#include "console/ConsoleDevice.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>
#include <vector>

#include "support/NullDisplay.h"
#include "support/ScriptedKeys.h"

namespace {

// Yellow on blue, an attribute that no case below writes, so a cell that still has it was not
// touched.
constexpr unsigned char fill = 0x1E;  // what the screen holds before a case

/// Every cell '.', each row marked with a letter in column 1, so that a
/// clear, an erase and a scroll all show.
Grid markedGrid() {
  Grid grid;
  // The letters run from 'A' on row 1 to 'Y' on row 25. After a scroll by one row, row 1 begins
  // with 'B'.
  for (int r = 1; r <= screenRows; ++r)
    for (int c = 1; c <= screenColumns; ++c)
      grid.at(r, c) = Cell{static_cast<std::uint8_t>(c == 1 ? 'A' + r - 1 : '.'), fill};
  return grid;
}

// The order of the members matters: the screen refers to the display, the keys and the tones, and
// the device to the screen and the tones, so each is built after what it uses and destroyed before
// it. The counter comes first because the tone callback adds to it, and it is atomic because that
// happens on another thread.
struct DeviceFixture {
  std::atomic<int> rings{0};
  NullDisplay display;
  ScriptedKeys keys;
  ToneQueue tones{[this] { ++rings; }, std::chrono::milliseconds(0)};
  TextScreen screen{display, keys, tones, {1, 1}, markedGrid()};
  ConsoleDevice device{screen, tones};

  DeviceFixture() { screen.paintAt({1, 1}, false); }  // the screen's own first paint is not the device's
};

/// A screen whose start position is `start`, counting how often it is asked for.
struct AskedStart {
  int asked = 0;
  NullDisplay display;
  ScriptedKeys keys;
  ToneQueue tones{[] {}, std::chrono::milliseconds(0)};
  TextScreen screen;

  explicit AskedStart(Position start)
      : screen{display, keys, tones, [this, start] {
                 ++asked;
                 return start;
               }} {}
};

/// Cells from (row, column) on: `text` and one attribute for all of them.
struct Cells {
  int row;
  int column;
  std::string text;
  unsigned char attr;
};

// The run must fit on its row, as the column simply counts on and does not wrap. A wrong cell does
// not stop the loop, so a failure lists each cell that differs.
void expectCells(const Grid& grid, const Cells& run) {
  for (std::size_t i = 0; i < run.text.size(); ++i) {
    int column = run.column + static_cast<int>(i);
    const Cell& cell = grid.at(run.row, column);
    // The cast keeps bytes above 127 positive where char is signed; without it 0xFF would be
    // compared as -1.
    EXPECT_EQ(cell.ch, static_cast<unsigned char>(run.text[i])) << "at (" << run.row << ", " << column << ")";
    EXPECT_EQ(int{cell.attr}, int{run.attr}) << "at (" << run.row << ", " << column << ")";
  }
}

std::string blanks(int n) { return std::string(static_cast<std::size_t>(n), ' '); }
std::string repeat(int n, char c) { return std::string(static_cast<std::size_t>(n), c); }

TEST(ConsoleDevice, WritesBytesAsAnAnsiConsole) {
  struct Case {
    const char* name;
    Position start;
    // Each string is a separate write, so that a case can cut an escape sequence anywhere and show
    // that the device remembers the part it has.
    std::vector<std::string> writes;
    // Only the cells listed are compared. A case that must show that something was left alone
    // lists a '.' or a row letter with the old attribute.
    std::vector<Cells> cells;
    Position cursor;
    // The attribute the device ends with; cases that leave it at grey on black, or come back to
    // it, leave this out.
    unsigned char attribute = 7;
  };
  // Some results need a trace. A row past 25 drops the whole move, while a column past 80 becomes
  // 80, so the x after column 200 lands on (4, 80) and wraps to (5, 1). 1;5;32 gives 0x8A, and 7
  // then makes it 0xF8: blink 0x80, grey background 0x70, bright 8 and black. ANSI numbers red 1
  // and blue 4, the attribute the other way round, so 31 gives 4 and 34 gives 1. With wrap off
  // from column 78, c and then d both go to column 80, which leaves "abd". Tab stops are at
  // columns 9, 17 and so on.
  const Case cases[] = {
      // Cursor position.
      {"CUP without parameters homes", {5, 5}, {"\x1b[Hx"}, {{1, 1, "x", 7}}, {1, 2}},
      {"CUP with the row only", {5, 5}, {"\x1b[3Hx"}, {{3, 1, "x", 7}}, {3, 2}},
      {"CUP with zeros is the default", {5, 5}, {"\x1b[0;0fx"}, {{1, 1, "x", 7}}, {1, 2}},
      {"CUP with an empty row", {5, 5}, {"\x1b[;7Hx"}, {{1, 7, "x", 7}}, {1, 8}},
      {"CUP clamps the column", {5, 5}, {"\x1b[4;200Hx"}, {{4, 79, ".", fill}, {4, 80, "x", 7}}, {5, 1}},
      {"CUP past row 25 is ignored", {5, 5}, {"\x1b[26;3Hx"}, {{5, 5, "x", 7}, {25, 3, ".", fill}}, {5, 6}},
      {"CUP to the last row", {5, 5}, {"\x1b[25;1Hx"}, {{25, 1, "x", 7}}, {25, 2}},
      {"a huge row saturates and is ignored", {5, 5}, {"\x1b[99999999999999999999999;2Hx"}, {{5, 5, "x", 7}}, {5, 6}},
      {"a huge column saturates and is clamped", {5, 5}, {"\x1b[2;99999999999999999999999H"}, {}, {2, 80}},
      // 2^32 + 2 and 2^32 + 5: a count that wraps instead of saturating lands on the screen.
      {"a row of 2^32 + 2 is past row 25", {5, 5}, {"\x1b[4294967298;3Hx"}, {{5, 5, "x", 7}}, {5, 6}},
      {"a column of 2^32 + 5 is past column 80", {5, 5}, {"\x1b[2;4294967301H"}, {}, {2, 80}},
      // Moves.
      {"moves by their count", {10, 10}, {"\x1b[2A\x1b[3C\x1b[B\x1b[0Dx"}, {{9, 12, "x", 7}}, {9, 13}},
      {"moves stop at the top and the left", {3, 3}, {"\x1b[5A\x1b[9Dx"}, {{1, 1, "x", 7}}, {1, 2}},
      {"moves stop at the bottom and the right", {3, 3}, {"\x1b[50B\x1b[90C"}, {{25, 80, ".", fill}}, {25, 80}},
      {"huge moves stop at the edge", {3, 3}, {"\x1b[99999999999999999999999A"}, {}, {1, 3}},
      {"save and restore", {2, 2}, {"\x1b[s\x1b[10;10Hab\x1b[uc"}, {{10, 10, "ab", 7}, {2, 2, "c", 7}}, {2, 3}},
      // Clearing.
      {"2J clears all 25 rows in the colour set and homes",
       {7, 7},
       {"\x1b[44;33m\x1b[2Jz"},
       {{1, 1, "z" + blanks(79), 0x16}, {13, 1, blanks(80), 0x16}, {25, 1, blanks(80), 0x16}},
       {1, 2},
       0x16},
      {"J with any parameter clears all",
       {10, 10},
       {"\x1b[1J"},
       {{1, 1, blanks(80), 7}, {25, 1, blanks(80), 7}},
       {1, 1}},
      {"K clears to the end of the row in the colour set",
       {1, 1},
       {"\x1b[3;75H\x1b[31m\x1b[K"},
       {{3, 73, "..", fill}, {3, 75, blanks(6), 0x04}, {4, 1, "D.", fill}},
       {3, 75},
       0x04},
      // Attributes.
      {"1;33 is yellow", {1, 1}, {"\x1b[1;33mx"}, {{1, 1, "x", 0x0E}}, {1, 2}, 0x0E},
      {"5 blinks", {1, 1}, {"\x1b[5mx"}, {{1, 1, "x", 0x87}}, {1, 2}, 0x87},
      {"7 is black on grey", {1, 1}, {"\x1b[7mx"}, {{1, 1, "x", 0x70}}, {1, 2}, 0x70},
      {"7 keeps bright and blink", {1, 1}, {"\x1b[1;5;32;7mx"}, {{1, 1, "x", 0xF8}}, {1, 2}, 0xF8},
      {"8 is black on black keeping bright and blink", {1, 1}, {"\x1b[1;5;44;8mx"}, {{1, 1, "x", 0x88}}, {1, 2}, 0x88},
      {"0 resets", {1, 1}, {"\x1b[1;5;41;36m\x1b[0mx"}, {{1, 1, "x", 0x07}}, {1, 2}},
      {"no parameter resets", {1, 1}, {"\x1b[1;41m\x1b[mx"}, {{1, 1, "x", 0x07}}, {1, 2}},
      {"bright stays when the colour changes", {1, 1}, {"\x1b[1m\x1b[31mx"}, {{1, 1, "x", 0x0C}}, {1, 2}, 0x0C},
      {"the background keeps the foreground", {1, 1}, {"\x1b[1;36m\x1b[45mx"}, {{1, 1, "x", 0x5B}}, {1, 2}, 0x5B},
      {"other codes are ignored", {1, 1}, {"\x1b[32m\x1b[4;22;39;90;100;38mx"}, {{1, 1, "x", 0x02}}, {1, 2}, 0x02},
      {"a leading = is ignored", {1, 1}, {"\x1b[=1;34mx"}, {{1, 1, "x", 0x09}}, {1, 2}, 0x09},
      {"foregrounds in ANSI order",
       {1, 1},
       {"\x1b[30ma\x1b[31mb\x1b[32mc\x1b[33md\x1b[34me\x1b[35mf\x1b[36mg\x1b[37mh"},
       {{1, 1, "a", 0},
        {1, 2, "b", 4},
        {1, 3, "c", 2},
        {1, 4, "d", 6},
        {1, 5, "e", 1},
        {1, 6, "f", 5},
        {1, 7, "g", 3},
        {1, 8, "h", 7}},
       {1, 9}},
      {"backgrounds in ANSI order",
       {1, 1},
       {"\x1b[40ma\x1b[41mb\x1b[42mc\x1b[43md\x1b[44me\x1b[45mf\x1b[46mg\x1b[47mh"},
       {{1, 1, "a", 0x07},
        {1, 2, "b", 0x47},
        {1, 3, "c", 0x27},
        {1, 4, "d", 0x67},
        {1, 5, "e", 0x17},
        {1, 6, "f", 0x57},
        {1, 7, "g", 0x37},
        {1, 8, "h", 0x77}},
       {1, 9},
       0x77},
      // Wrap mode.
      {"wrap off keeps the cursor on column 80",
       {1, 78},
       {"\x1b[?7labcd"},
       {{1, 78, "abd", 7}, {2, 1, "B.", fill}},
       {1, 80}},
      {"wrap on again moves on", {1, 78}, {"\x1b[=7labc\x1b[?7hd"}, {{1, 78, "abd", 7}}, {2, 1}},
      // What is not a known sequence.
      {"unknown sequences are swallowed",
       {1, 1},
       {"\x1b[2;3zX\x1b[1 qY\x1b[>7lZ\x1b[5:1mW"},
       {{1, 1, "XYZW", 7}},
       {1, 5}},
      {"ESC before another byte is dropped",
       {1, 1},
       {"a\x1bXb\x1b\x1b[2Cc"},
       {{1, 1, "aXb", 7}, {1, 4, "..", fill}, {1, 6, "c", 7}},
       {1, 7}},
      {"a control byte breaks a sequence off", {1, 5}, {"\x1b[12\nX"}, {{2, 5, "X", 7}}, {2, 6}},
      {"a sequence split across writes",
       {1, 1},
       {"\x1b", "[", "3;", "4", "Hx\x1b[1;3", "1my"},
       {{3, 4, "x", 7}, {3, 5, "y", 0x0C}},
       {3, 6},
       0x0C},
      {"ESC at the end of a write, another byte next", {1, 1}, {"a\x1b", "Qb"}, {{1, 1, "aQb", 7}}, {1, 4}},
      // Teletype bytes.
      {"tab from column 1", {1, 1}, {"\tx"}, {{1, 1, blanks(8) + "x", 7}}, {1, 10}},
      {"tab from column 8", {1, 8}, {"\tx"}, {{1, 7, ".", fill}, {1, 8, " x", 7}}, {1, 10}},
      {"tab to column 80 wraps", {1, 73}, {"\t"}, {{1, 73, blanks(8), 7}, {2, 1, "B", fill}}, {2, 1}},
      {"backspace moves left without erasing, not past column 1", {1, 1}, {"ab\b\b\bc"}, {{1, 1, "cb", 7}}, {1, 2}},
      {"line feed keeps the column", {3, 5}, {"a\nb"}, {{3, 5, "a", 7}, {4, 6, "b", 7}}, {4, 7}},
      {"carriage return goes to column 1", {3, 5}, {"abc\rd"}, {{3, 1, "d", 7}, {3, 5, "abc", 7}}, {3, 2}},
      {"the bell stores nothing", {3, 5}, {"a\ab"}, {{3, 5, "ab", 7}}, {3, 7}},
      {"other control bytes are glyphs",
       {1, 1},
       {std::string{"\0\x01\x0b\x0c\x1a\x1c\x7f\xff", 8}},
       {{1, 1, std::string{"\0\x01\x0b\x0c\x1a\x1c\x7f\xff", 8}, 7}},
       {1, 9}},
      // Wrap and scroll.
      {"column 80 wraps at once", {3, 79}, {"ab"}, {{3, 79, "ab", 7}, {4, 1, "D", fill}}, {4, 1}},
      {"filling row 24 moves to row 25 without a scroll",
       {24, 1},
       {repeat(80, 'a')},
       {{1, 1, "A", fill}, {24, 1, repeat(80, 'a'), 7}, {25, 1, "Y.", fill}},
       {25, 1}},
      {"passing row 25 scrolls all 25 rows, the new row in the colour set",
       {24, 1},
       {"\x1b[42m" + repeat(80, 'a') + repeat(80, 'b')},
       {{1, 1, "B.", fill},
        {22, 1, "W.", fill},
        {23, 1, repeat(80, 'a'), 0x27},
        {24, 1, repeat(80, 'b'), 0x27},
        {25, 1, blanks(80), 0x27}},
       {25, 1},
       0x27},
      {"the bottom-right cell scrolls",
       {25, 80},
       {"z"},
       {{1, 1, "B", fill}, {24, 80, "z", 7}, {25, 1, blanks(80), 7}},
       {25, 1}},
      {"line feed on row 25 scrolls",
       {25, 5},
       {"x\ny"},
       {{24, 1, "Y.", fill}, {24, 5, "x", 7}, {25, 1, blanks(5) + "y", 7}},
       {25, 7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new device for each case, since the attribute outlives begin() and would leak into the
    // next one.
    DeviceFixture f;
    f.device.begin(c.start);
    for (const std::string& bytes : c.writes) f.device.write(bytes);
    f.screen.paintAt(f.device.cursor(), true);  // as the command shell paints before it reads again
    for (const Cells& run : c.cells) expectCells(f.screen.grid(), run);
    EXPECT_EQ(f.device.cursor(), c.cursor);
    EXPECT_EQ(int{f.device.attribute()}, int{c.attribute});
    // The cursor the display was given is the device's, not the screen's own, because the paint
    // above names it.
    EXPECT_EQ(f.display.lastCursor, c.cursor);
    EXPECT_TRUE(f.display.lastVisible);
    // The display must have received the same cells as the model; a changed row that was not
    // marked for painting would show here.
    EXPECT_EQ(f.display.last, f.screen.grid());
  }
}

// The device has a cursor of its own that starts where begin() puts it. Homing, moving and writing
// change only that one.
TEST(ConsoleDevice, LeavesTheScreensCursorAlone) {
  DeviceFixture f;
  f.screen.locate(7, 9);
  f.device.begin(f.screen.cursor());
  f.device.write("\x1b[2J\x1b[20;20Hhello\r\n");
  EXPECT_EQ(f.screen.cursor(), (Position{7, 9}));
  // "hello" is written on row 20; CR then goes to column 1 and LF to row 21.
  EXPECT_EQ(f.device.cursor(), (Position{21, 1}));
}

TEST(ConsoleDevice, KeepsItsAttributeAcrossRuns) {
  DeviceFixture f;
  f.device.begin({1, 1});
  f.device.write("\x1b[1;31m");
  // A new run moves the cursor but does not reset the colour, so the x comes out in 0x0C, the
  // bright red that the run before set.
  f.device.begin({10, 1});
  f.device.write("x");
  expectCells(f.screen.grid(), {10, 1, "x", 0x0C});
  EXPECT_EQ(f.device.cursor(), (Position{10, 2}));
}

TEST(ConsoleDevice, DropsASequenceTheLastRunLeftUnfinished) {
  DeviceFixture f;
  f.device.begin({1, 1});
  f.device.write("\x1b[2");
  // begin() must forget the "\x1b[2" that is still waiting. Otherwise the J of the next write
  // would complete it and clear the screen, instead of being stored as text at (5, 5).
  f.device.begin({5, 5});
  f.device.write("Jx");
  expectCells(f.screen.grid(), {5, 5, "Jx", 7});
  expectCells(f.screen.grid(), {1, 1, "A.", fill});
}

TEST(ConsoleDevice, MarksTheRowsEachWriteChanged) {
  DeviceFixture f;
  f.device.begin({1, 1});
  // Building the fixture has painted once already, so the reports are counted from here.
  std::size_t before = f.display.reported.size();
  // The cursor wraps as soon as column 80 is filled, so b marks row 7 and c row 8. Together with
  // the a on row 3 that makes three bits in a single report.
  f.device.write("\x1b[3;1Ha\x1b[7;80Hbc");  // b wraps, c lands on row 8
  EXPECT_EQ(f.display.reported.size(), before) << "a write only changes the model";
  f.screen.paintAt(f.device.cursor(), true);
  ASSERT_EQ(f.display.reported.size(), before + 1);
  EXPECT_EQ(f.display.reported.back(), rowBit(3) | rowBit(7) | rowBit(8));
  // A line feed on row 25 scrolls the screen, which changes every row and not just the last.
  f.device.write("\x1b[25;1H\n");
  f.screen.paintAt(f.device.cursor(), true);
  ASSERT_EQ(f.display.reported.size(), before + 2);
  EXPECT_EQ(f.display.reported.back(), allRows);
}

TEST(ConsoleDevice, KeepsTheCursorOnTheScreenWhateverTheBytes) {
  DeviceFixture f;
  f.device.begin({1, 1});
  // Pieces of sequences, numbers small, large and huge, and text, in any order
  // and cut into writes anywhere.
  const std::vector<std::string> pieces = {
      "\x1b", "\x1b[", "\x1b[", "\x1b[=", "\x1b[?", ";", ";",   "0", "7", "26", "81", "200", "99999999999999999999",
      "H",    "f",     "A",     "B",      "C",      "D", "s",   "u", "J", "K",  "h",  "l",   "m",
      "z",    "\n",    "\r",    "\b",     "\t",     "x", "\xdb"};
  // The seed is fixed and the generator's numbers are laid down by the standard, so each run tests
  // the same stream and a failure can be repeated.
  std::mt19937 random(1991);
  std::string stream;
  while (stream.size() < 60000) stream += pieces[random() % pieces.size()];
  for (std::size_t at = 0, write = 0; at < stream.size(); ++write) {
    // Writes of 1 to 16 bytes cut through sequences and numbers. The last one may ask for more
    // than is left; substr() then gives the rest, and the loop ends before an offset past the end
    // is used.
    std::size_t n = 1 + random() % 16;
    f.device.write(std::string_view(stream).substr(at, n));
    at += n;
    // The cursor is looked at after each write, and the first bad one stops the test, so the
    // message names the write that caused it.
    Position cursor = f.device.cursor();
    ASSERT_TRUE(cursor.row >= 1 && cursor.row <= screenRows && cursor.column >= 1 && cursor.column <= screenColumns)
        << "(" << cursor.row << ", " << cursor.column << ") after write " << write;
  }
}

// What came before a tone is on the screen while it sounds, though a write
// only changes the model.
TEST(ConsoleDevice, PaintsBeforeATone) {
  DeviceFixture f;
  f.device.begin({4, 1});
  // The fixture's own first paint is counted already, so only the difference matters.
  int before = f.display.presents;
  // The bell forces exactly one paint in the middle of the write. It shows "ab" with the cursor
  // behind it at (4, 3); "cd" comes after the tone and is so far only in the model, so the display
  // still has dots there.
  f.device.write("ab\acd");
  ASSERT_EQ(f.display.presents, before + 1);
  EXPECT_EQ(rowText(f.display.last, 4, 1, 4), "ab..");
  EXPECT_EQ(f.display.lastCursor, (Position{4, 3}));
  EXPECT_TRUE(f.display.lastVisible);
}

TEST(ConsoleDevice, RingsForByte7) {
  DeviceFixture f;
  f.device.begin({1, 1});
  f.device.write("\a\a");
  // The tones ring on another thread, so the test has to wait for them. The deadline turns a ring
  // that never comes into a failure instead of a hang.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (f.rings < 2 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  EXPECT_EQ(f.rings, 2);
  // The byte 7 is not stored as a glyph and does not move the cursor: the row still begins with
  // its letter.
  expectCells(f.screen.grid(), {1, 1, "A.", fill});
  EXPECT_EQ(f.device.cursor(), (Position{1, 1}));
}

}  // namespace

// The start position comes from a round trip to the terminal, so it is asked
// only once a cell's place depends on it: output that clears the screen or
// places the cursor first, and the program's own placed texts after it,
// never ask; everything that acts at the cursor, or moves it from there, asks
// once and lands where the answer says.
TEST(ConsoleDevice, LearnsTheStartPositionOnlyWhenACellDependsOnIt) {
  struct Case {
    const char* name;
    std::string output;
    int asked;       // times the start position was asked for
    Cells expected;  // where the output's text landed
  };
  const Position start{6, 10};
  const Case cases[] = {
      {"a clear first (the demo's title)", "\x1b[0m\x1b[2J\x1b[1HTitle", 0, {1, 1, "Title", 7}},
      {"an absolute place first", "\x1b[3;4HTitle", 0, {3, 4, "Title", 7}},
      {"colours, then a clear", "\x1b[1;33m\x1b[2JTitle", 0, {1, 1, "Title", 0x0E}},
      {"a restore of the saved place", "\x1b[uTitle", 0, {1, 1, "Title", 7}},
      {"plain text", "Title", 1, {6, 10, "Title", 7}},
      {"a line end first", "\r\nTitle", 1, {7, 1, "Title", 7}},
      {"a move from the cursor", "\x1b[2CTitle", 1, {6, 12, "Title", 7}},
      {"a place with a row past the screen, ignored", "\x1b[30;1HTitle", 1, {6, 10, "Title", 7}},
      {"an erase at the cursor, then a clear", "\x1b[K\x1b[2JTitle", 1, {1, 1, "Title", 7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AskedStart f{start};
    TextScreen& screen = f.screen;
    ConsoleDevice device{screen, f.tones};
    screen.paint();  // a hidden cursor's place is not asked for
    device.beginAtScreenCursor();
    device.show();  // nor is it shown while not known
    device.write(c.output);
    device.show();
    expectCells(screen.grid(), c.expected);
    // The program's texts after the art are placed: they need no start either.
    screen.locate(10, 65);
    screen.printText("_");
    screen.paint();
    EXPECT_EQ(f.asked, c.asked);
  }
}

// TextScreen's own writes: a text needs the cursor's column for the fit
// rule; a tone, a home and a clear need nothing.
TEST(ConsoleDevice, TheScreensOwnWritesAskForTheStartWhenTheyDependOnIt) {
  struct Case {
    const char* name;
    void (*draw)(TextScreen&);
    int asked;
    Cells expected;
  };
  const Case cases[] = {
      {"printText at the start", [](TextScreen& s) { s.printText("Hi"); }, 1, {6, 79, "Hi", 7}},
      {"a line end",
       [](TextScreen& s) {
         s.endLine();
         s.printText("Hi");
       },
       1,
       {7, 1, "Hi", 7}},
      {"a clear first",
       [](TextScreen& s) {
         s.clearScreen();
         s.printText("Hi");
       },
       0,
       {1, 1, "Hi", 7}},
      {"a home byte first",
       [](TextScreen& s) {
         s.putChar(11);
         s.printText("Hi");
       },
       0,
       {1, 1, "Hi", 7}},
      {"the cursor shown",
       [](TextScreen& s) {
         s.setCursorVisible(true);
         s.paint();
       },
       1,
       {1, 1, " ", 7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Column 79: "Hi" fits there, a longer text would not.
    AskedStart f{{6, 79}};
    c.draw(f.screen);
    expectCells(f.screen.grid(), c.expected);
    EXPECT_EQ(f.asked, c.asked);
    f.screen.locate(2, 2);
    EXPECT_EQ(f.screen.cursor(), (Position{2, 2}));
    EXPECT_EQ(f.asked, c.asked) << "asked again";
  }
}
