// The program's text screen: where each byte lands, when the cursor wraps and
// when rows 1 to 24 scroll.
#include "console/TextScreen.h"

#include <utility>

#include "system/ServiceError.h"

namespace {
constexpr int scrollBottom = 24;  // row 25 never scrolls
}

TextScreen::TextScreen(Display& display, KeySource& keys, ToneQueue& tones, Position start, const Grid& initial)
    : display_(display), keys_(keys), tones_(tones), grid_(initial), row_(start.row), column_(start.column) {}

TextScreen::TextScreen(Display& display, KeySource& keys, ToneQueue& tones, std::function<Position()> learnStart)
    : display_(display), keys_(keys), tones_(tones), row_(1), column_(1), learnStart_(std::move(learnStart)) {}

void TextScreen::settleStart() const {
  if (!learnStart_) return;
  Position start = std::exchange(learnStart_, nullptr)();
  row_ = start.row;
  column_ = start.column;
}

void TextScreen::locate(int row, int column, std::source_location where) {
  if (row < 1 || row > screenRows || column < 1 || column > screenColumns) throw ServiceError(5, where);
  learnStart_ = nullptr;
  row_ = row;
  column_ = column;
  pendingWrap_ = false;
}

void TextScreen::setColour(int colour, std::source_location where) {
  if (colour < 0 || colour > 31) throw ServiceError(5, where);
  unsigned char background = attr_ & 0x70;
  unsigned char blink = colour > 15 ? 0x80 : 0;
  attr_ = static_cast<unsigned char>(background | blink | (colour & 0x0F));
}

void TextScreen::printText(std::string_view text) {
  lastText_ = {};
  if (text.empty()) return;
  settleStart();  // the fit rule looks at the column
  // A pending wrap counts as column 0, so every text of at most 80 bytes fits.
  int column = pendingWrap_ ? 0 : column_;
  if (text.size() <= screenColumns && column + static_cast<int>(text.size()) - 1 > screenColumns) writeByte(13);
  inText_ = true;
  for (unsigned char byte : text) writeByte(byte);
  inText_ = false;
}

void TextScreen::putChar(unsigned char byte) { writeByte(byte); }

void TextScreen::endLine() { putChar(13); }

void TextScreen::clearScreen() {
  blankAll();
  pendingWrap_ = false;
}

void TextScreen::blankAll() {
  grid_.clearRows(1, screenRows, Cell{' ', attr_});
  learnStart_ = nullptr;
  row_ = 1;
  column_ = 1;
}

std::string TextScreen::readKeys(int count, std::source_location where) {
  if (count < 0) throw ServiceError(5, where);
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    paint();
    bytes += static_cast<char>(keys_.nextKey().byte);
  }
  return bytes;
}

Key TextScreen::readKey() {
  paint();
  return keys_.nextKey();
}

Position TextScreen::cursor() const {
  settleStart();
  if (pendingWrap_) return {scrollBottom, screenColumns};
  return {row_, column_};
}

void TextScreen::paint() {
  if (cursorVisible_ || cursorKnown())
    paintAt(cursor(), cursorVisible_);
  else
    paintAt({row_, column_}, false);  // where a hidden cursor stands shows nowhere
}

void TextScreen::paintAt(Position at, bool cursorVisible) {
  RowMask rows = grid_.takeChangedRows();
  if (!shownCursor_) {
    rows = allRows;  // the display shows nothing of the grid before the first paint
  } else if (rows == 0 && *shownCursor_ == at && shownCursorVisible_ == cursorVisible) {
    return;
  }
  display_.present(grid_, at, cursorVisible, rows);
  shownCursor_ = at;
  shownCursorVisible_ = cursorVisible;
}

// One byte of a write. A pending wrap left by the byte before is resolved
// first, whatever this byte is; a wrap that more bytes of the same write
// follow is resolved the same way, so both cases share this path.
void TextScreen::writeByte(unsigned char byte) {
  // A tone, a home and a clear do not depend on where the cursor stood.
  if (byte != 7 && byte != 11 && byte != 12) settleStart();
  if (pendingWrap_) {
    pendingWrap_ = false;
    scroll();
  }
  switch (byte) {
    case 7:
      // What was written before the tone shows while it sounds.
      paint();
      tones_.play();
      return;
    case 9: {
      // Tab stops divide 80, so only the last blank can reach column 80 and wrap.
      int blanks = 8 - (column_ - 1) % 8;
      for (int i = 0; i < blanks; ++i) storeByte(' ');
      return;
    }
    case 10:
    case 13: lineEnd(); return;
    case 11:
      learnStart_ = nullptr;
      row_ = 1;
      column_ = 1;
      return;
    case 12: blankAll(); return;
    case 28:
      if (column_ < screenColumns)
        ++column_;
      else if (row_ < scrollBottom) {
        ++row_;
        column_ = 1;
      }
      return;
    case 29:
      if (column_ > 1)
        --column_;
      else if (row_ > 1) {
        --row_;
        column_ = screenColumns;
      }
      return;
    case 30:
      if (row_ > 1) --row_;
      return;
    case 31:
      if (row_ + 1 <= scrollBottom) ++row_;
      return;
    default: storeByte(byte); return;
  }
}

void TextScreen::storeByte(unsigned char byte) {
  grid_.at(row_, column_) = Cell{byte, attr_};
  if (inText_) {
    if (!lastText_.stored) lastText_.first = {row_, column_};
    lastText_.last = {row_, column_};
    lastText_.stored = true;
  }
  if (++column_ <= screenColumns) return;
  if (row_ < scrollBottom) {
    ++row_;
    column_ = 1;
  } else {
    // Rows 24 and 25 wrap to row 24; the scroll waits for the next byte.
    row_ = scrollBottom;
    column_ = 1;
    pendingWrap_ = true;
  }
}

void TextScreen::lineEnd() {
  if (row_ >= scrollBottom) {
    scroll();
  } else {
    ++row_;
    column_ = 1;
  }
}

void TextScreen::scroll() {
  ++scrolls_;
  grid_.scrollUp(scrollBottom, Cell{' ', attr_});
  row_ = scrollBottom;
  column_ = 1;
}
