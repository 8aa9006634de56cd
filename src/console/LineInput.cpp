// The line editor behind every typed answer, and the comma-separated fields
// taken from the typed line.
#include "console/LineInput.h"

namespace {
constexpr unsigned char enterKey = 13;
constexpr unsigned char backspaceKey = 8;
constexpr unsigned char escapeKey = 27;
constexpr unsigned char cursorLeft = 29;
constexpr char quote = '"';
constexpr char comma = ',';
}  // namespace

LineInput::LineInput(TextScreen& screen) : screen_(screen) { line_.reserve(maxLength); }

void LineInput::inputLine(std::string_view prompt, bool noQuestionMark, bool noLineEnd) {
  // putChar rather than printText: a prompt is never moved to a new row first.
  for (unsigned char byte : prompt) screen_.putChar(byte);
  if (!noQuestionMark) {
    screen_.putChar('?');
    screen_.putChar(' ');
  }
  editLine();
  if (!noLineEnd) screen_.endLine();
}

std::string LineInput::nextField() {
  skipBlanks();
  if (fieldPosition_ >= line_.size()) return {};
  std::string field;
  if (line_[fieldPosition_] == quote) {
    std::size_t start = fieldPosition_ + 1;
    std::size_t close = line_.find(quote, start);
    if (close == std::string::npos) {
      field = line_.substr(start);
      fieldPosition_ = line_.size();
    } else {
      field = line_.substr(start, close - start);
      fieldPosition_ = close + 1;
      skipBlanks();
    }
  } else {
    std::size_t end = line_.find(comma, fieldPosition_);
    if (end == std::string::npos) end = line_.size();
    field = line_.substr(fieldPosition_, end - fieldPosition_);
    fieldPosition_ = end;
  }
  // Text after a closing quote and before any comma is left for the next field.
  if (fieldPosition_ < line_.size() && line_[fieldPosition_] == comma) ++fieldPosition_;
  return field;
}

void LineInput::editLine() {
  line_.clear();
  fieldPosition_ = 0;
  for (;;) {
    // Shown only while a key is awaited, so the echo and the erasing steps
    // never show the cursor on its way.
    screen_.setCursorVisible(true);
    Key key = screen_.readKey();
    screen_.setCursorVisible(false);
    if (key.byte == enterKey) break;
    if (key.byte == backspaceKey || (key.byte == 0 && key.leftArrow)) {
      if (!line_.empty()) eraseLast();
    } else if (key.byte == escapeKey) {
      while (!line_.empty()) eraseLast();
    } else if (line_.size() < maxLength) {
      line_ += static_cast<char>(key.byte);
      screen_.putChar(key.byte);
    }
  }
}

// One cell back per byte, whatever the echo of that byte did on the screen
// (a tab's blanks or a line feed's new row are not undone).
void LineInput::eraseLast() {
  line_.pop_back();
  screen_.putChar(cursorLeft);
  screen_.putChar(' ');
  screen_.putChar(cursorLeft);
}

void LineInput::skipBlanks() {
  while (fieldPosition_ < line_.size()) {
    char byte = line_[fieldPosition_];
    if (byte != ' ' && byte != '\t' && byte != '\n') break;
    ++fieldPosition_;
  }
}
