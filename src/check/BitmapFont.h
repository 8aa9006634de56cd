// An 8x16 bitmap font for code page 437, read from a PC Screen Font (PSF 1 or
// 2, gzip-compressed or not) and mapped byte by byte through its Unicode table.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

/// The glyph of every code page 437 byte, 8 pixels wide and 16 high.
class BitmapFont {
 public:
  static constexpr int width = 8;
  static constexpr int height = 16;
  /// One glyph's rows from the top; bit 7 of a row is its leftmost pixel.
  using Glyph = std::array<std::uint8_t, height>;

  /// The font file vorq-check draws with unless told otherwise: console-data's
  /// default8x16, which holds all 256 code page 437 glyphs.
  static const char* const installedPath;

  /// Reads the font at `path`. Throws CheckError for a file that is no 8x16
  /// PSF font, or that lacks the glyph of a code page 437 byte.
  static BitmapFont load(const std::string& path);
  /// The same from the file's bytes (uncompressed); `name` is for messages.
  static BitmapFont fromBytes(std::string_view bytes, const std::string& name);

  /// The glyph of code page 437 byte `byte`.
  const Glyph& glyph(std::uint8_t byte) const { return glyphs_[byte]; }

 private:
  std::array<Glyph, 256> glyphs_{};
};
