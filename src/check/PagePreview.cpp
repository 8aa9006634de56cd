// A screen as text, through the renderer's own SGR sequences and glyph table.
#include "check/PagePreview.h"

#include <optional>

#include "console/Cp437.h"

namespace PagePreview {

namespace {
// Turns a grid into text as coloured glyphs, bare glyphs or hex digits, and reads the hex form
// back. The writers walk rows and columns from 1 and end each row with a line end. The layout
// cellsText writes is the one parseCells measures, so the two must change together.
constexpr const char* hexDigits = "0123456789abcdef";
constexpr const char* reset = "\x1b[0m";

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

std::string colourText(const Grid& grid, ColourMode mode) {
  const TerminalRenderer renderer(mode);
  std::string out;
  for (int r = 1; r <= screenRows; ++r) {
    // Emptied for each row, because the reset that ended the row before cancelled the attribute
    // last sent.
    std::optional<std::uint8_t> attr;
    for (int c = 1; c <= screenColumns; ++c) {
      const Cell& cell = grid.at(r, c);
      renderer.appendAttribute(out, attr, cell.attr);
      attr = cell.attr;
      out += Cp437::glyph(cell.ch);
    }
    out += reset;
    out += '\n';
  }
  return out;
}

std::string plainText(const Grid& grid) {
  std::string out;
  for (int r = 1; r <= screenRows; ++r) {
    for (int c = 1; c <= screenColumns; ++c) out += Cp437::glyph(grid.at(r, c).ch);
    out += '\n';
  }
  return out;
}

std::string cellsText(const Grid& grid) {
  std::string out;
  for (int r = 1; r <= screenRows; ++r) {
    for (int c = 1; c <= screenColumns; ++c) {
      for (std::uint8_t byte : {grid.at(r, c).ch, grid.at(r, c).attr}) {
        // High digit first: byte 65 with attribute 7 becomes "4107".
        out += hexDigits[byte >> 4];
        out += hexDigits[byte & 15];
      }
    }
    out += '\n';
  }
  return out;
}

bool parseCells(const std::string& text, Grid& grid) {
  // 80 cells of 4 digits and the line end make 321 characters, 8025 for 25 rows; this exact size
  // keeps every index below in range.
  constexpr std::size_t rowLength = screenColumns * 4 + 1;
  if (text.size() != rowLength * screenRows) return false;
  for (int r = 1; r <= screenRows; ++r) {
    std::size_t start = static_cast<std::size_t>(r - 1) * rowLength;
    if (text[start + rowLength - 1] != '\n') return false;
    for (int c = 1; c <= screenColumns; ++c) {
      int digits[4];
      for (int i = 0; i < 4; ++i) {
        digits[i] = hexValue(text[start + static_cast<std::size_t>(c - 1) * 4 + static_cast<std::size_t>(i)]);
        if (digits[i] < 0) return false;
      }
      // Cells are stored as they are read, so a false from a later cell leaves the earlier ones
      // changed.
      grid.at(r, c) = Cell{static_cast<std::uint8_t>(digits[0] * 16 + digits[1]),
                           static_cast<std::uint8_t>(digits[2] * 16 + digits[3])};
    }
  }
  return true;
}

}  // namespace PagePreview
