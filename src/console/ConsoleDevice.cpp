// Other programs' output on the screen: a teletype with immediate wrap that
// scrolls all 25 rows, and the escape sequences of a DOS console's ANSI driver.
//
// Sequences understood (ESC [ params final; params decimal, ';'-separated,
// empty or 0 meaning the default, a leading '=' or '?' ignored):
//   H f   cursor to row;column (default 1;1; a row past 25 ignores the
//         sequence, a column past 80 is clamped)
//   A B C D  up, down, right, left by n (default 1), stopping at the edge
//   s u   save / restore the cursor
//   J     clear the screen in the current attribute and home (any parameter)
//   K     clear from the cursor to the end of the row (any parameter)
//   h l   with 7: line wrap on / off
//   m     attribute as AND/OR masks: 0 1 5 7 8 30-37 40-47
// Any other complete sequence is swallowed; ESC followed by anything but '['
// is dropped and that byte is taken as usual.
#include "console/ConsoleDevice.h"

#include <algorithm>
#include <string_view>

namespace {
// Large enough that every parameter past the screen's size stays past it,
// small enough that the next digit cannot overflow.
constexpr int parameterCap = 9999;
// ANSI colour order (black red green yellow blue magenta cyan white) to PC colours.
constexpr std::array<unsigned, 8> pcColour{0, 4, 2, 6, 1, 5, 3, 7};

/// The bits an SGR code keeps and the bits it sets; unknown codes keep all.
struct Masks {
  unsigned keep;
  unsigned set;
};

Masks graphicsMasks(int code) {
  if (code >= 30 && code <= 37) return {0xF8, pcColour[static_cast<std::size_t>(code - 30)]};
  if (code >= 40 && code <= 47) return {0x8F, pcColour[static_cast<std::size_t>(code - 40)] << 4};
  switch (code) {
    case 0: return {0x00, 0x07};
    case 1: return {0xFF, 0x08};  // bright
    case 5: return {0xFF, 0x80};  // blink
    case 7: return {0x88, 0x70};  // reverse: black on light grey
    case 8: return {0x88, 0x00};  // concealed: black on black
    default: return {0xFF, 0x00};
  }
}
}  // namespace

ConsoleDevice::ConsoleDevice(TextScreen& screen, ToneQueue& tones) : screen_(screen), tones_(tones) {}

void ConsoleDevice::begin(Position start) {
  row_ = std::clamp(start.row, 1, screenRows);
  column_ = std::clamp(start.column, 1, screenColumns);
  parse_ = Parse::text;
  startUnknown_ = false;
}

void ConsoleDevice::beginAtScreenCursor() {
  if (screen_.cursorKnown()) {
    begin(screen_.cursor());
    return;
  }
  begin({1, 1});
  startUnknown_ = true;
}

void ConsoleDevice::settle() {
  if (!startUnknown_) return;
  startUnknown_ = false;
  Position start = screen_.cursor();
  row_ = std::clamp(start.row, 1, screenRows);
  column_ = std::clamp(start.column, 1, screenColumns);
}

void ConsoleDevice::show() {
  if (startUnknown_)
    screen_.paintAt({row_, column_}, false);
  else
    screen_.paintAt(cursor(), true);
}

void ConsoleDevice::write(std::string_view bytes) {
  for (unsigned char byte : bytes) take(byte);
}

Position ConsoleDevice::cursor() {
  settle();
  return {row_, column_};
}

unsigned char ConsoleDevice::attribute() const { return attr_; }

void ConsoleDevice::take(unsigned char byte) {
  switch (parse_) {
    case Parse::text: control(byte); return;
    case Parse::escape:
      if (byte == '[') {
        parse_ = Parse::sequence;
        parameters_.fill(0);
        parameterCount_ = 0;
        sawParameterByte_ = false;
        unknown_ = false;
        return;
      }
      parse_ = Parse::text;
      control(byte);
      return;
    case Parse::sequence:
      if (byte >= 0x30 && byte <= 0x3F) {
        parameterByte(byte);
      } else if (byte >= 0x20 && byte <= 0x2F) {
        unknown_ = true;  // intermediate bytes belong to sequences this console lacks
      } else if (byte >= 0x40 && byte <= 0x7E) {
        parse_ = Parse::text;
        if (!unknown_) finish(byte);
      } else {
        // A byte that cannot stand in a sequence breaks it off; the byte
        // itself is taken as usual, so a stray ESC starts a new sequence.
        parse_ = Parse::text;
        control(byte);
      }
      return;
  }
}

void ConsoleDevice::control(unsigned char byte) {
  switch (byte) {
    case 7:
      // What came before the tone shows while it sounds.
      show();
      tones_.play();
      return;
    case 27: parse_ = Parse::escape; return;
    default: break;
  }
  // Everything else acts at the cursor, or relative to it.
  settle();
  switch (byte) {
    case 8:
      if (column_ > 1) --column_;
      return;
    case 9: {
      int blanks = 8 - (column_ - 1) % 8;
      for (int i = 0; i < blanks; ++i) storeGlyph(' ');
      return;
    }
    case 10: nextRow(); return;
    case 13: column_ = 1; return;
    default: storeGlyph(byte); return;
  }
}

void ConsoleDevice::parameterByte(unsigned char byte) {
  bool first = !sawParameterByte_;
  sawParameterByte_ = true;
  if (byte >= '0' && byte <= '9') {
    if (parameterCount_ == 0) parameterCount_ = 1;
    if (parameterCount_ <= maxParameters) {
      int& value = parameters_[static_cast<std::size_t>(parameterCount_ - 1)];
      value = std::min(value * 10 + (byte - '0'), parameterCap);
    }
  } else if (byte == ';') {
    // "n;" has two parameters, the second empty; ";" alone has two empties.
    if (parameterCount_ == 0) parameterCount_ = 1;
    if (parameterCount_ <= maxParameters) ++parameterCount_;
  } else if (!(first && (byte == '=' || byte == '?'))) {
    unknown_ = true;
  }
}

int ConsoleDevice::parameter(int i, int fallback) const {
  int count = std::min(parameterCount_, maxParameters);
  if (i >= count) return fallback;
  int value = parameters_[static_cast<std::size_t>(i)];
  return value == 0 ? fallback : value;
}

void ConsoleDevice::finish(unsigned char final) {
  // What acts at the cursor or moves it from where it is needs its place;
  // a restore or a clear sets it.
  if (std::string_view("ABCDsK").find(static_cast<char>(final)) != std::string_view::npos) settle();
  if (final == 'u' || final == 'J') startUnknown_ = false;
  switch (final) {
    case 'H':
    case 'f': {
      int row = parameter(0, 1);
      if (row > screenRows) return;
      startUnknown_ = false;
      row_ = row;
      column_ = std::min(parameter(1, 1), screenColumns);
      return;
    }
    case 'A': row_ = std::max(1, row_ - parameter(0, 1)); return;
    case 'B': row_ = std::min(screenRows, row_ + parameter(0, 1)); return;
    case 'C': column_ = std::min(screenColumns, column_ + parameter(0, 1)); return;
    case 'D': column_ = std::max(1, column_ - parameter(0, 1)); return;
    case 's': saved_ = cursor(); return;
    case 'u':
      row_ = saved_.row;
      column_ = saved_.column;
      return;
    case 'J': clearScreen(); return;
    case 'K': clearToRowEnd(); return;
    case 'h':
    case 'l':
      for (int i = 0; i < std::min(parameterCount_, maxParameters); ++i)
        if (parameters_[static_cast<std::size_t>(i)] == 7) wrap_ = final == 'h';
      return;
    case 'm': selectGraphics(); return;
    default: return;
  }
}

void ConsoleDevice::selectGraphics() {
  int count = std::max(1, std::min(parameterCount_, maxParameters));  // "ESC[m" is "ESC[0m"
  for (int i = 0; i < count; ++i) {
    auto [keep, set] = graphicsMasks(parameters_[static_cast<std::size_t>(i)]);
    attr_ = static_cast<unsigned char>((attr_ & keep) | set);
  }
}

// Writing column 80 moves on at once, so the bottom-right cell scrolls; with
// wrap off the cursor stays on column 80 and the next byte overwrites it.
void ConsoleDevice::storeGlyph(unsigned char byte) {
  grid().at(row_, column_) = Cell{byte, attr_};
  if (column_ < screenColumns) {
    ++column_;
  } else if (wrap_) {
    column_ = 1;
    nextRow();
  }
}

void ConsoleDevice::nextRow() {
  if (row_ < screenRows)
    ++row_;
  else
    scroll();
}

// Unlike TextScreen, the console scrolls all 25 rows.
void ConsoleDevice::scroll() { grid().scrollUp(screenRows, Cell{' ', attr_}); }

void ConsoleDevice::clearScreen() {
  grid().clearRows(1, screenRows, Cell{' ', attr_});
  row_ = 1;
  column_ = 1;
}

void ConsoleDevice::clearToRowEnd() { grid().fill(row_, column_, screenColumns, Cell{' ', attr_}); }
