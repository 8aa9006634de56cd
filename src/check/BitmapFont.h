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

  /// The system's 8x16 font that holds all 256 code page 437 glyphs
  /// (console-data's default8x16), drawn with where no copy travels with
  /// vorq-check, as in the build folder.
  static const char* const installedPath;
  /// The font vorq-check draws with unless told otherwise: the copy installed
  /// beside it (share/vorq/check from its own folder), else `installedPath`.
  static std::string defaultPath();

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
