// Pictures written as PNG files with libpng: one colour map, one byte a pixel.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "console/VgaPalette.h"

namespace PngWriter {

/// Writes `pixels` (row by row, each an index into `palette`) as a palette
/// PNG of `width` x `height`. Throws CheckError when the file cannot be written.
void write(const std::string& path, int width, int height, const std::vector<std::uint8_t>& pixels,
           const std::array<Rgb, 16>& palette);

}  // namespace PngWriter
