// What the end-to-end tests expect a session's terminal to show, and the checks
// against it: texts in their colours, whole screens, the menu and the pages.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "PtySession.h"

/// A text expected on the screen from (row, column), every glyph in one colour pair.
struct ShownText {
  /// Where the first glyph stands, from 1.
  int row;
  /// Where the first glyph stands, from 1.
  int column;
  /// The glyphs as code page 437 bytes; they must fit the row.
  std::string text;
  /// PC palette index of the glyphs.
  int foreground;
  /// PC palette index behind the glyphs: black unless told.
  int background = 0;
  /// Whether the glyphs blink.
  bool blink = false;
};

/// The main menu's own texts in the order it draws them; the marker covers the
/// prompt's blank in column 65.
std::vector<ShownText> menuTexts();

/// Whether every glyph of `expected` shows with its colours; the screen on failure.
::testing::AssertionResult shows(const PtySession& session, const ShownText& expected);

/// The 25 x 80 cells a screen is expected to show.
class ExpectedScreen {
 public:
  /// Every cell `fill`: by default a blank in the terminal's own colours.
  explicit ExpectedScreen(ShownCell fill = {});
  /// The cells `session` shows now, to be compared with what it shows later.
  static ExpectedScreen asShown(const PtySession& session);

  /// The cell at (row, column), from (1, 1).
  ShownCell& at(int row, int column) { return cells_[index(row, column)]; }
  /// The cell at (row, column), from (1, 1).
  const ShownCell& at(int row, int column) const { return cells_[index(row, column)]; }
  /// The glyphs of a row as code page 437 bytes.
  std::string rowText(int row) const;

  /// Puts `text` in its colours over what the cells held.
  ExpectedScreen& put(const ShownText& text);
  /// Puts the menu's texts over what the cells held, the marker at (10, 65).
  ExpectedScreen& putMenu();

 private:
  /// The place of (row, column) in cells_.
  static std::size_t index(int row, int column) {
    return static_cast<std::size_t>((row - 1) * PtySession::columns + (column - 1));
  }

  std::vector<ShownCell> cells_;
};

/// Whether every cell shows as expected, glyph and colours; the first differences on failure.
::testing::AssertionResult showsScreen(const PtySession& session, const ExpectedScreen& expected);
/// Whether every row shows the expected glyphs, whatever their colours.
::testing::AssertionResult showsGlyphs(const PtySession& session, const ExpectedScreen& expected);

/// Whether the menu waits for its key: the blinking yellow marker at (10, 65).
bool menuDrawn(const PtySession& session);
/// The glyphs (row, column) has shown since the start, blanks left out.
std::string glyphsShown(const PtySession& session, int row, int column);
/// Whether (row, column) has shown `cell` at any time since the start.
bool hasShown(const PtySession& session, int row, int column, const ShownCell& cell);
/// Whether key 6 has been echoed and the menu drawn again after it.
bool redrawnAfterSix(const PtySession& session);
/// How many pages have been drawn whole: each clears the screen and ends with
/// "ENTER" in yellow, so the times (23, 17) has turned to a yellow E.
int pagesShown(const PtySession& session);
/// The error report on `row`: "Error", the number, " at pgm-ctr: ", the
/// location's digits and a blank; nothing when the row does not start with one.
std::optional<std::string> reportOn(const PtySession& session, int row, int number);
