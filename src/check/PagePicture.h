// A screen as a picture: 640x400 pixels, each cell an 8x16 glyph in its
// foreground on its background, in the VGA palette's indices.
#pragma once

#include <cstdint>
#include <vector>

#include "check/BitmapFont.h"
#include "console/Grid.h"

namespace PagePicture {

inline constexpr int width = screenColumns * BitmapFont::width;
inline constexpr int height = screenRows * BitmapFont::height;

/// The pixels row by row, each the PC colour number (0-15) it shows. A
/// blinking cell is drawn in its visible phase: the glyph in its foreground.
std::vector<std::uint8_t> render(const Grid& grid, const BitmapFont& font);

}  // namespace PagePicture
