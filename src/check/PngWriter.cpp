// PNG files through libpng's simplified writing interface.
#include "check/PngWriter.h"

#include <png.h>

#include <cstring>

#include "check/CheckError.h"

namespace PngWriter {

// Checks the pixel count, flattens the palette into red, green and blue byte triples and has
// libpng write the file in one call. The count is checked first because libpng gets only a pointer
// and would read past a short vector.
void write(const std::string& path, int width, int height, const std::vector<std::uint8_t>& pixels,
           const std::array<Rgb, 16>& palette) {
  if (pixels.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height))
    throw CheckError(path + ": the picture has the wrong number of pixels");
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGB_COLORMAP;
  image.colormap_entries = static_cast<png_uint_32>(palette.size());
  std::uint8_t colours[16 * 3];
  for (std::size_t i = 0; i < palette.size(); ++i) {
    colours[i * 3] = palette[i].r;
    colours[i * 3 + 1] = palette[i].g;
    colours[i * 3 + 2] = palette[i].b;
  }
  // With one index byte a pixel, the row stride equals the width. A result of 0 means failure,
  // with the reason in image.message.
  if (png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), width, colours) == 0) {
    std::string why = image.message;
    png_image_free(&image);
    throw CheckError(path + ": cannot write the picture: " + why);
  }
}

}  // namespace PngWriter
