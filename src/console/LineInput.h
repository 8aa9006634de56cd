// Prompted line input with a small line editor, and field splitting of the typed line.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "console/TextScreen.h"

/// One line buffer of up to 255 bytes and its field position.
class LineInput {
 public:
  explicit LineInput(TextScreen& screen);
  /// Writes the prompt (and "? " unless `noQuestionMark`), edits a line until
  /// Enter, then a line end unless `noLineEnd`.
  void inputLine(std::string_view prompt, bool noQuestionMark = false, bool noLineEnd = false);
  /// The next field of the line last typed; the empty text when used up.
  std::string nextField();

 private:
  /// Takes keys until Enter, echoing and erasing on the screen.
  void editLine();
  /// Removes the last byte of the line and steps back over one cell.
  void eraseLast();
  /// Steps the field position over blanks, tabs and line feeds.
  void skipBlanks();

  /// The longest line the editor takes.
  static constexpr std::size_t maxLength = 255;

  TextScreen& screen_;
  std::string line_;
  std::size_t fieldPosition_ = 0;
};
