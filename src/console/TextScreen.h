// The program's text screen: 25x80 cells, one current attribute, a logical
// cursor with the pending wrap of rows 24 and 25, and single-key reading.
#pragma once

#include <functional>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>

#include "console/Display.h"
#include "console/Grid.h"
#include "console/KeySource.h"
#include "console/ToneQueue.h"

/// The cells that the first and the last byte a printText stored went to.
struct TextSpan {
  Position first;
  Position last;
  bool stored = false;  ///< false when the text stored no byte (empty, or control bytes only)
};

/// The screen model every feature draws on. Operations change the model only;
/// the display is brought up to date before every wait, so that nothing written
/// is left unshown while the program waits and all between two waits is one
/// paint. TextScreen paints before a key and before a tone; whoever waits on
/// something else (a delay, the interpreter's output, the end) calls `paint`.
class TextScreen {
 public:
  /// Takes over `initial` as the screen shows it, the cursor at `start`,
  /// attribute 7, cursor hidden.
  TextScreen(Display& display, KeySource& keys, ToneQueue& tones, Position start = {}, const Grid& initial = {});
  /// The same on a blank screen whose cursor starts where `learnStart` says,
  /// asked only once the place or the content of a cell depends on it (a
  /// byte written, the fit rule, the cursor shown or read): learning it may
  /// take a round trip to the terminal. `locate` and `clearScreen` before
  /// that make it moot, and it is never asked.
  TextScreen(Display& display, KeySource& keys, ToneQueue& tones, std::function<Position()> learnStart);

  /// Moves the cursor to (row, column) and clears a pending wrap.
  /// Error 5 for a row outside 1-25 or a column outside 1-80; nothing moves then.
  void locate(int row, int column, std::source_location where = std::source_location::current());
  /// Sets the foreground: 0-15 steady, 16-31 that colour less 16 blinking;
  /// the background bits stay. Error 5 outside 0-31; the attribute stays then.
  void setColour(int colour, std::source_location where = std::source_location::current());
  /// Writes a text with the fit rule: a text of at most 80 bytes that would
  /// pass column 80 starts on the next row. No line end is added.
  void printText(std::string_view text);
  /// Writes one byte by the write rules, without the fit rule.
  void putChar(unsigned char byte);
  /// Line end: exactly putChar(13).
  void endLine();
  /// Blanks all cells in the current attribute; cursor to (1, 1).
  void clearScreen();
  /// Paints, then waits for `count` keys and returns their bytes; the cursor
  /// stays hidden. Error 5 for a negative count, with nothing painted.
  std::string readKeys(int count, std::source_location where = std::source_location::current());

  // What line input, the console device and the command shell need.

  /// Paints, then waits for the next key with its Left-arrow mark, as line input reads it.
  Key readKey();
  /// Shows or hides the cursor at its position from the next paint on.
  void setCursorVisible(bool visible) { cursorVisible_ = visible; }
  /// Whether the cursor is to show.
  bool cursorVisible() const { return cursorVisible_; }
  /// The cursor as the terminal shows it (a pending wrap shows at (24, 80));
  /// learns the start position if it is still to learn.
  Position cursor() const;
  /// Whether the cursor's place is known without asking (see learnStart).
  bool cursorKnown() const { return !learnStart_; }
  bool wrapPending() const { return pendingWrap_; }
  unsigned char attribute() const { return attr_; }
  const Grid& grid() const { return grid_; }

  // What vorq-check asks of a page drawn off-screen, instead of working the
  // fit and wrap rules out again.

  /// Where the last printText's bytes went.
  TextSpan lastText() const { return lastText_; }
  /// How many times rows 1 to 24 have scrolled since the screen was made.
  long scrolls() const { return scrolls_; }
  /// Brings the display up to date, with TextScreen's cursor as it stands;
  /// nothing is sent when the display shows all of it already. A hidden
  /// cursor's start position is not learnt for it.
  void paint();
  /// Brings the display up to date with the cursor at `at` instead (the
  /// console device's, while the interpreter runs); TextScreen's cursor does not move.
  void paintAt(Position at, bool cursorVisible);

 private:
  /// The other writer of the cells: other programs' output, with its own rules.
  friend class ConsoleDevice;

  void writeByte(unsigned char byte);
  void storeByte(unsigned char byte);
  void lineEnd();
  void scroll();
  /// Every cell blank in the current attribute, the cursor at (1, 1).
  void blankAll();
  /// Learns the start position when it is still to learn: where the cursor
  /// stood all along, so a const reading may do it too.
  void settleStart() const;

  Display& display_;
  KeySource& keys_;
  ToneQueue& tones_;
  Grid grid_;
  mutable int row_;
  mutable int column_;
  /// Set while the start position is still to learn; row_ and column_ are (1, 1) until then.
  mutable std::function<Position()> learnStart_;
  bool pendingWrap_ = false;
  unsigned char attr_ = 7;
  bool cursorVisible_ = false;
  bool inText_ = false;  // a printText is storing its bytes
  TextSpan lastText_;
  long scrolls_ = 0;
  /// The cursor the display was last shown; nothing before the first paint.
  std::optional<Position> shownCursor_;
  bool shownCursorVisible_ = false;  ///< whether the last paint showed the cursor
};
