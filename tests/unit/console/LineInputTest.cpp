// Line input: the editor's keys against the line, the cells and the cursor,
// and the splitting of the typed line into fields.
#include "console/LineInput.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "support/NullDisplay.h"
#include "support/ScriptedKeys.h"

using namespace std::string_literals;

namespace {

// Both constants carry byte 0, so only the flag tells them apart: the editor erases on the first
// and appends a byte 0 on the second.
constexpr Key leftArrowKey{0, true};
constexpr Key functionKey{0, false};

/// The keys of a script, each byte a key of its own.
std::vector<Key> typed(std::string_view bytes) {
  std::vector<Key> keys;
  // Going through unsigned char keeps bytes from 0x80 up in the range 128 to 255 where char is
  // signed.
  for (unsigned char b : bytes) keys.push_back(Key{b, false});
  return keys;
}

// Lets a case put keys that have no byte of their own between runs of text, as in typed("abc") +
// std::vector{leftArrowKey} + typed("\r").
std::vector<Key> operator+(std::vector<Key> a, const std::vector<Key>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

/// A screen whose cells all hold '.', so that erased cells show as blanks.
Grid dottedGrid() {
  Grid grid;
  for (int r = 1; r <= screenRows; ++r)
    for (int c = 1; c <= screenColumns; ++c) grid.at(r, c).ch = '.';
  return grid;
}

/// Keys that also note, at every key taken, whether the cursor showed and where.
class WatchedKeys : public KeySource {
 public:
  // Keeps a reference, so the display must outlive the keys; Console declares it first for that
  // reason.
  explicit WatchedKeys(const NullDisplay& display) : display_(display) {}
  void add(const std::vector<Key>& keys) {
    for (Key k : keys) queue(k);
  }
  Key nextKey() override {
    // Noted before the key is handed out, so the entries show the screen as it stood while the
    // editor waited, not what the key then did.
    visibleAtKey.push_back(display_.lastVisible);
    cursorAtKey.push_back(display_.lastCursor);
    return script_.nextKey();
  }
  std::size_t left() const { return script_.left(); }
  std::vector<bool> visibleAtKey;
  std::vector<Position> cursorAtKey;

 private:
  void queue(Key k) {
    // The flag is tested first because the arrow's byte is also 0 and would otherwise be queued as
    // a function key. The one-character string has an explicit length, which keeps a zero byte.
    if (k.leftArrow)
      script_.leftArrow();
    else
      script_.type(std::string(1, static_cast<char>(k.byte)));
  }
  const NullDisplay& display_;
  ScriptedKeys script_;
};

/// A screen of dots with line input on it, and the keys it reads.
struct Console {
  // The order of these members matters: they are built from top to bottom, and each later one
  // takes references to those above it.
  NullDisplay display;
  WatchedKeys keys{display};
  ToneQueue tones{[] {}};
  TextScreen screen{display, keys, tones, {}, dottedGrid()};
  LineInput input{screen};

  /// Types `script` (ending in Enter) as one line, without prompt or line end,
  /// and returns its first field.
  std::string typeLine(const std::vector<Key>& script) {
    // The whole script is queued first, since inputLine takes its keys from there until Enter.
    keys.add(script);
    // With both flags true, neither the "? " nor the move to a new row appears; the prompt test
    // below leaves them out and gets both.
    input.inputLine("", true, true);
    EXPECT_EQ(keys.left(), 0u) << "the editor did not take every key up to Enter";
    return input.nextField();
  }
};

// The expected cells usually reach one past the text, so that a remaining '.' proves the editor
// wrote no further.
struct EditorCase {
  const char* what;
  Position start;
  std::vector<Key> keys;
  std::string line;
  Position cellsAt;  ///< Where the cells checked begin.
  std::string cells;
  Position cursor;
};

TEST(LineInput, EditorKeysGiveLineCellsAndCursor) {
  // From (5, 1), 255 letters fill three rows of 80 and 15 cells of row 8, leaving the cursor at
  // (8, 16). In the case with "b\bc", the b is refused, Backspace frees the 255th place and c
  // takes it, at column 15.
  const std::string full(255, 'a');
  // The Tab cases start with a in column 1: the Tab blanks columns 2 to 8 and puts the cursor on
  // 9. Backspace then takes the whole Tab out of the line but moves only to column 8, so line and
  // cells no longer match in length.
  const std::vector<EditorCase> cases = {
      {"Backspace removes the last byte and erases one cell", {5, 1}, typed("abc\b\r"), "ab", {5, 1}, "ab .", {5, 3}},
      {"the Left arrow acts as Backspace",
       {5, 1},
       typed("abc") + std::vector{leftArrowKey} + typed("\r"),
       "ab",
       {5, 1},
       "ab .",
       {5, 3}},
      {"Backspace on an empty line writes nothing", {5, 10}, typed("\b\b\r"), "", {5, 10}, "...", {5, 10}},
      {"Esc after three letters leaves three blanks", {5, 10}, typed("abc\x1b\r"), "", {5, 10}, "   .", {5, 10}},
      {"typing goes on after Esc from where the text began",
       {5, 10},
       typed("abc\x1bxy\r"),
       "xy",
       {5, 10},
       "xy .",
       {5, 12}},
      {"the 255th byte is the last; one Backspace frees a place",
       {5, 1},
       typed(full + "b\bc\r"),
       std::string(254, 'a') + "c",
       {8, 1},
       std::string(14, 'a') + "c.",
       {8, 16}},
      {"a full line refuses further letters",
       {5, 1},
       typed(full + "bcd\r"),
       full,
       {8, 1},
       std::string(15, 'a') + "..",
       {8, 16}},
      {"Backspace at column 1 of a wrapped row erases the row above's last cell",
       {5, 75},
       typed("abcdef\b\r"),
       "abcde",
       {5, 75},
       "abcde ",
       {5, 80}},
      {"a Tab in the text stays in the line and moves to the tab stop",
       {5, 1},
       typed("a\tb\r"),
       "a\tb",
       {5, 1},
       "a       b.",
       {5, 10}},
      {"Backspace over a Tab steps back a single cell", {5, 1}, typed("a\t\b\r"), "a", {5, 1}, "a       .", {5, 8}},
      {"a function key appends byte 0, shown as an empty cell",
       {5, 1},
       typed("a") + std::vector{functionKey} + typed("b\r"),
       "a\0b"s,
       {5, 1},
       "a\0b."s,
       {5, 4}},
  };
  for (const EditorCase& c : cases) {
    SCOPED_TRACE(c.what);
    Console console;
    console.screen.locate(c.start.row, c.start.column);
    // typeLine returns the first field, which equals the whole line only because these cases have
    // no comma, leading blank or opening quote.
    EXPECT_EQ(console.typeLine(c.keys), c.line);
    // The last column is inclusive: 16 cells from column 1 end at 1 + 16 - 1 = 16.
    int last = c.cellsAt.column + static_cast<int>(c.cells.size()) - 1;
    EXPECT_EQ(rowText(console.display.last, c.cellsAt.row, c.cellsAt.column, last), c.cells);
    EXPECT_EQ(console.screen.cursor(), c.cursor);
  }
}

TEST(LineInput, PromptQuestionMarkAndLineEnd) {
  Console c;
  c.screen.locate(2, 1);
  c.keys.add(typed("Zed\r"));
  // The prompt takes ten cells, one of them for byte 0xA8, then "? " fills columns 11 and 12 and
  // Zed 13 to 15, so column 16 keeps its dot.
  c.input.inputLine(" Handle [\xA8");
  EXPECT_EQ(rowText(c.display.last, 2, 1, 16), " Handle [\xA8? Zed.");
  EXPECT_EQ(c.screen.cursor(), (Position{3, 1}));
  EXPECT_EQ(c.input.nextField(), "Zed");
}

TEST(LineInput, PromptIsNotMovedToANewRow) {
  Console c;
  // Unlike printText, a prompt that does not fit starts where the cursor stands.
  c.screen.locate(3, 76);
  c.keys.add(typed("x\r"));
  c.input.inputLine("Prompt", true, true);
  // Five letters fit in columns 76 to 80; the t wraps to row 4 and the typed x follows it there.
  EXPECT_EQ(rowText(c.display.last, 3, 76, 80), "Promp");
  EXPECT_EQ(rowText(c.display.last, 4, 1, 3), "tx.");
  EXPECT_EQ(c.screen.cursor(), (Position{4, 3}));
}

TEST(LineInput, CursorShowsAtTheInputPositionOnlyWhileAwaitingKeys) {
  Console c;
  c.screen.locate(5, 1);
  c.keys.add(typed("ab\b\r"));
  c.input.inputLine("", true, true);
  // Four keys are taken, Enter included, hence four entries. The last position is back at column 2
  // because Backspace has been handled by then.
  EXPECT_EQ(c.keys.visibleAtKey, (std::vector<bool>{true, true, true, true}));
  EXPECT_EQ(c.keys.cursorAtKey, (std::vector<Position>{{5, 1}, {5, 2}, {5, 3}, {5, 2}}));
  // Hidden again from the next paint on, whatever waits next.
  c.screen.paint();
  EXPECT_FALSE(c.display.lastVisible);
}

struct FieldCase {
  const char* what;
  std::string line;
  std::vector<std::string> fields;  ///< Every field in turn; an empty one follows.
};

// A closing quote ends its field, and blanks and one comma after it go too, so "ab"  , cd has no
// empty field in between. In "ab"cd,ef no comma follows the quote, and the next field starts right
// at c.
TEST(LineInput, NextFieldSplitsTheLine) {
  const std::vector<FieldCase> cases = {
      {"Enter at once", "", {}},
      {"blanks only", "     ", {}},
      {"a leading comma gives an empty field", ",abc", {"", "abc"}},
      {"leading blanks go, trailing blanks stay", "   abc   ", {"abc   "}},
      {"a comma ends the field", "Smith, John", {"Smith", "John"}},
      {"a quoted field keeps its comma and blanks", "\"Smith, John\"", {"Smith, John"}},
      {"an unclosed quote runs to the end", "\"abc", {"abc"}},
      {"a quote inside an unquoted field is ordinary", "ab\"cd", {"ab\"cd"}},
      {"text after a closing quote starts the next field", "\"ab\"cd,ef", {"ab", "cd", "ef"}},
      {"blanks after a closing quote go, and the comma", "\"ab\"  , cd", {"ab", "cd"}},
      {"tabs and line feeds are skipped at the start", "\t\n abc", {"abc"}},
      {"a tab inside a field stays", "a\tb, c", {"a\tb", "c"}},
  };
  for (const FieldCase& c : cases) {
    SCOPED_TRACE(c.what);
    Console console;
    console.keys.add(typed(c.line + "\r"));
    console.input.inputLine("", true, true);
    for (const std::string& field : c.fields) EXPECT_EQ(console.input.nextField(), field);
    // Asked twice, since reading past the end must go on giving empty fields. The caller can't
    // tell these from an empty field in the line, such as the one before a leading comma.
    EXPECT_EQ(console.input.nextField(), "");
    EXPECT_EQ(console.input.nextField(), "");
  }
}

TEST(LineInput, EachLineStartsEmptyWithItsFieldsFromTheStart) {
  Console c;
  c.keys.add(typed("one,two\r"));
  c.input.inputLine("", true, true);
  // The field "two" is left unread on purpose: after the next line it must be gone, so x is
  // followed by an empty field.
  EXPECT_EQ(c.input.nextField(), "one");
  c.keys.add(typed("x\r"));
  c.input.inputLine("", true, true);
  EXPECT_EQ(c.input.nextField(), "x");
  EXPECT_EQ(c.input.nextField(), "");
}

}  // namespace
