// Prompted line input with a small line editor, and field splitting of the typed line.
#pragma once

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
};
