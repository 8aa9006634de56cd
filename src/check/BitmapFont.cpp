// PC Screen Fonts. PSF 1: bytes 36 04, a mode byte (1: 512 glyphs, 2: a
// Unicode table), the glyph height; 8-pixel rows; the table holds 16-bit
// little-endian code points, FFFE before sequences, FFFF after each glyph.
// PSF 2: 72 B5 4A 86, then 32-bit little-endian version, header size, flags
// (1: a Unicode table), glyph count, bytes per glyph, height, width; the table
// holds UTF-8, FE before sequences, FF after each glyph. Sequences of several
// code points are skipped: a code page 437 byte is one code point.
#include "check/BitmapFont.h"

#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <vector>

#include "check/CheckError.h"
#include "check/Utf8Text.h"
#include "console/Cp437.h"

#ifndef VORQ_CHECK_FONT
#define VORQ_CHECK_FONT "/usr/share/consolefonts/default8x16.psf.gz"
#endif

// The installed copy, relative to the folder vorq-check is installed in.
#ifndef VORQ_CHECK_FONT_FROM_BINDIR
#define VORQ_CHECK_FONT_FROM_BINDIR "../share/vorq/check/default8x16.psf.gz"
#endif

const char* const BitmapFont::installedPath = VORQ_CHECK_FONT;

std::string BitmapFont::defaultPath() {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) {
    const std::filesystem::path beside = self.parent_path() / VORQ_CHECK_FONT_FROM_BINDIR;
    if (std::filesystem::is_regular_file(beside, error)) return beside.lexically_normal().string();
  }
  return installedPath;
}

namespace {

std::uint32_t little32(std::string_view bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 4; i-- > 0;) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

/// Where each glyph's bitmap starts and which code points each stands for.
struct Layout {
  std::size_t glyphs = 0;
  std::size_t glyphBytes = 0;
  std::size_t dataStart = 0;
  std::map<char32_t, std::size_t> byCodePoint;
};

Layout psf1(std::string_view bytes, const std::string& name) {
  if (bytes.size() < 4) throw CheckError(name + ": the font file is cut short");
  unsigned mode = static_cast<unsigned char>(bytes[2]);
  Layout layout{mode & 1 ? 512u : 256u, static_cast<unsigned char>(bytes[3]), 4, {}};
  if (layout.glyphBytes != BitmapFont::height)
    throw CheckError(name + ": the glyphs are 8x" + std::to_string(layout.glyphBytes) + ", not 8x16");
  std::size_t table = layout.dataStart + layout.glyphs * layout.glyphBytes;
  if (bytes.size() < table) throw CheckError(name + ": the font file is cut short");
  if ((mode & 2) == 0) return layout;
  std::size_t glyph = 0;
  bool sequences = false;
  for (std::size_t at = table; at + 1 < bytes.size() && glyph < layout.glyphs; at += 2) {
    char32_t value = static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8;
    if (value == 0xFFFF) {
      ++glyph;
      sequences = false;
    } else if (value == 0xFFFE) {
      sequences = true;
    } else if (!sequences) {
      layout.byCodePoint.emplace(value, glyph);
    }
  }
  return layout;
}

Layout psf2(std::string_view bytes, const std::string& name) {
  if (bytes.size() < 32) throw CheckError(name + ": the font file is cut short");
  std::uint32_t headerSize = little32(bytes, 8), flags = little32(bytes, 12);
  Layout layout{little32(bytes, 16), little32(bytes, 20), headerSize, {}};
  std::uint32_t height = little32(bytes, 24), width = little32(bytes, 28);
  if (width != BitmapFont::width || height != BitmapFont::height || layout.glyphBytes != BitmapFont::height)
    throw CheckError(name + ": the glyphs are " + std::to_string(width) + "x" + std::to_string(height) + ", not 8x16");
  std::size_t table = layout.dataStart + layout.glyphs * layout.glyphBytes;
  if (layout.glyphs > 65536 || bytes.size() < table) throw CheckError(name + ": the font file is cut short");
  if ((flags & 1) == 0) return layout;
  std::size_t glyph = 0;
  bool sequences = false;
  for (std::size_t at = table; at < bytes.size() && glyph < layout.glyphs;) {
    unsigned char b = static_cast<unsigned char>(bytes[at]);
    if (b == 0xFF) {
      ++glyph;
      sequences = false;
      ++at;
    } else if (b == 0xFE) {
      sequences = true;
      ++at;
    } else {
      std::optional<Utf8Text::Character> c = Utf8Text::decode(bytes, at);
      if (!c) throw CheckError(name + ": the font's Unicode table is damaged");
      if (!sequences) layout.byCodePoint.emplace(c->codePoint, glyph);
      at += c->length;
    }
  }
  return layout;
}

}  // namespace

BitmapFont BitmapFont::fromBytes(std::string_view bytes, const std::string& name) {
  Layout layout;
  if (bytes.size() >= 2 && bytes[0] == '\x36' && bytes[1] == '\x04') {
    layout = psf1(bytes, name);
  } else if (bytes.size() >= 4 && bytes.substr(0, 4) == "\x72\xB5\x4A\x86") {
    layout = psf2(bytes, name);
  } else {
    throw CheckError(name + ": not a PSF font");
  }
  BitmapFont font;
  for (int b = 0; b < 256; ++b) {
    std::size_t index = static_cast<std::size_t>(b);
    // A font without a Unicode table is taken to be in code page 437 order.
    if (!layout.byCodePoint.empty()) {
      char32_t cp = Cp437::codePoint(static_cast<std::uint8_t>(b));
      auto found = layout.byCodePoint.find(cp);
      if (found == layout.byCodePoint.end()) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "U+%04X", static_cast<unsigned>(cp));
        throw CheckError(name + ": the font has no glyph for " + hex + " (code page 437 byte " + std::to_string(b) +
                         ")");
      }
      index = found->second;
    }
    if (index >= layout.glyphs) throw CheckError(name + ": the font has fewer than 256 glyphs");
    std::string_view bitmap = bytes.substr(layout.dataStart + index * layout.glyphBytes, height);
    for (int row = 0; row < height; ++row)
      font.glyphs_[static_cast<std::size_t>(b)][static_cast<std::size_t>(row)] =
          static_cast<std::uint8_t>(bitmap[static_cast<std::size_t>(row)]);
  }
  return font;
}

BitmapFont BitmapFont::load(const std::string& path) {
  gzFile file = gzopen(path.c_str(), "rb");
  if (file == nullptr) throw CheckError(path + ": cannot open the font");
  std::string bytes;
  char buffer[8192];
  int got;
  while ((got = gzread(file, buffer, sizeof buffer)) > 0) bytes.append(buffer, static_cast<std::size_t>(got));
  bool failed = got < 0;
  gzclose(file);
  if (failed) throw CheckError(path + ": cannot read the font");
  return fromBytes(bytes, path);
}
