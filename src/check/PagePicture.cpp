// Cells to pixels through the font's bitmaps.
#include "check/PagePicture.h"

namespace PagePicture {

// Gives one byte per pixel, row by row from the top left, holding a colour number: 0 to 15 for
// foreground, 0 to 7 for background.
std::vector<std::uint8_t> render(const Grid& grid, const BitmapFont& font) {
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height);
  for (int r = 1; r <= screenRows; ++r) {
    for (int c = 1; c <= screenColumns; ++c) {
      const Cell& cell = grid.at(r, c);
      const std::uint8_t foreground = cell.attr & 0x0F;
      // Attribute 0x9F gives foreground 15 and background 1, since 9 loses its top bit.
      const std::uint8_t background = (cell.attr >> 4) & 0x07;  // bit 7 is blink, not a bright background
      const BitmapFont::Glyph& glyph = font.glyph(cell.ch);
      for (int y = 0; y < BitmapFont::height; ++y) {
        std::uint8_t bits = glyph[static_cast<std::size_t>(y)];
        // Cells count from 1 but pixels from 0, hence the subtractions.
        std::size_t at =
            static_cast<std::size_t>(((r - 1) * BitmapFont::height + y) * width + (c - 1) * BitmapFont::width);
        // The highest bit is the leftmost pixel.
        for (int x = 0; x < BitmapFont::width; ++x)
          pixels[at + static_cast<std::size_t>(x)] = bits & (0x80 >> x) ? foreground : background;
      }
    }
  }
  return pixels;
}

}  // namespace PagePicture
