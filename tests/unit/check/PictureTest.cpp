// The pictures: PSF fonts read through their Unicode tables, cells drawn as
// 8x16 glyphs in the VGA palette, and the PNG decoded again with libpng.
#include <png.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "CheckFixture.h"
#include "check/BitmapFont.h"
#include "check/CheckError.h"
#include "check/PagePicture.h"
#include "check/PngWriter.h"
#include "console/Cp437.h"
#include "console/Utf8Character.h"
#include "console/VgaPalette.h"

namespace {

void put32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

/// Glyph j of the test fonts has every row j, and stands for the code point
/// of byte 255 - j: a font whose order is not code page 437's.
std::vector<char32_t> reversedCodePoints() {
  std::vector<char32_t> entries(256);
  std::vector<char32_t> used;
  for (int j = 0; j < 256; ++j) {
    char32_t cp = Cp437::codePoint(static_cast<std::uint8_t>(255 - j));
    bool seen = std::find(used.begin(), used.end(), cp) != used.end();
    entries[static_cast<std::size_t>(j)] = seen ? 0 : cp;
    used.push_back(cp);
  }
  return entries;
}

std::string psf2Font(int height = 16) {
  std::string font = "\x72\xB5\x4A\x86";
  for (std::uint32_t v :
       {0u, 32u, 1u, 256u, static_cast<std::uint32_t>(height), static_cast<std::uint32_t>(height), 8u})
    put32(font, v);
  for (int j = 0; j < 256; ++j) font += std::string(static_cast<std::size_t>(height), static_cast<char>(j));
  std::vector<char32_t> entries = reversedCodePoints();
  for (int j = 0; j < 256; ++j) {
    if (entries[static_cast<std::size_t>(j)] != 0) appendUtf8(font, entries[static_cast<std::size_t>(j)]);
    if (j == 190)
      font +=
          "\xFE"
          "A\xCC\x8A";  // a sequence (A with ring) is no code point of its own
    font += '\xFF';
  }
  return font;
}

std::string psf1Font() {
  std::string font = "\x36\x04\x02\x10";
  for (int j = 0; j < 256; ++j) font += std::string(16, static_cast<char>(j));
  std::vector<char32_t> entries = reversedCodePoints();
  auto put16 = [&](char32_t v) {
    font += static_cast<char>(v & 0xFF);
    font += static_cast<char>(v >> 8);
  };
  for (int j = 0; j < 256; ++j) {
    if (entries[static_cast<std::size_t>(j)] != 0) put16(entries[static_cast<std::size_t>(j)]);
    if (j == 190) {
      put16(0xFFFE);
      put16('A');
      put16(0x030A);
    }
    put16(0xFFFF);
  }
  return font;
}

TEST(BitmapFont, MapsEachByteThroughTheUnicodeTable) {
  for (const std::string& bytes : {psf2Font(), psf1Font()}) {
    BitmapFont font = BitmapFont::fromBytes(bytes, "test font");
    for (int b = 1; b < 255; ++b) {
      if (b == 32) continue;
      std::uint8_t expected = static_cast<std::uint8_t>(255 - b);
      EXPECT_EQ(font.glyph(static_cast<std::uint8_t>(b))[7], expected) << "byte " << b;
    }
    // Bytes 0 and 255 show as a blank, like byte 32.
    EXPECT_EQ(font.glyph(0), font.glyph(' '));
    EXPECT_EQ(font.glyph(255), font.glyph(' '));
  }
}

TEST(BitmapFont, RefusesWhatItCannotDrawWith) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* message;
  };
  std::string missing = psf2Font();
  missing.replace(missing.find("\xE2\x98\xBA"), 3, "\xE2\x98\xBB\xE2\x98\xBB");  // no ☺ (byte 1)
  const Case cases[] = {
      {"no font", "hello, world", "f: not a PSF font"},
      {"8x14", psf2Font(14), "f: the glyphs are 8x14, not 8x16"},
      {"cut short", psf2Font().substr(0, 1000), "f: the font file is cut short"},
      {"a glyph missing", missing, "f: the font has no glyph for U+263A (code page 437 byte 1)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      BitmapFont::fromBytes(c.bytes, "f");
      ADD_FAILURE() << "no error";
    } catch (const CheckError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

TEST(BitmapFont, TheInstalledFontHoldsTheBlocksAndRules) {
  BitmapFont font = BitmapFont::load(BitmapFont::installedPath);
  for (std::uint8_t row : font.glyph(0xDB)) EXPECT_EQ(row, 0xFF) << "the full block";
  for (std::uint8_t row : font.glyph(' ')) EXPECT_EQ(row, 0);
  EXPECT_NE(font.glyph('A'), font.glyph('B'));
  EXPECT_THROW(BitmapFont::load("/nonexistent/font.psf"), CheckError);
}

/// A decoded PNG as RGB.
struct Decoded {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;
  Rgb at(int x, int y) const {
    std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3;
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
  }
};

Decoded decode(const std::string& path) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  Decoded out;
  if (!png_image_begin_read_from_file(&image, path.c_str())) {
    ADD_FAILURE() << image.message;
    return out;
  }
  image.format = PNG_FORMAT_RGB;
  out.width = static_cast<int>(image.width);
  out.height = static_cast<int>(image.height);
  out.rgb.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr)) ADD_FAILURE() << image.message;
  return out;
}

/// Whether cell (row, column) shows the font's glyph of `byte` in `fg` on `bg`.
::testing::AssertionResult showsGlyph(const Decoded& picture, const BitmapFont& font, int row, int column,
                                      std::uint8_t byte, int fg, int bg) {
  const BitmapFont::Glyph& glyph = font.glyph(byte);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 8; ++x) {
      bool on = glyph[static_cast<std::size_t>(y)] & (0x80 >> x);
      Rgb want = vgaPalette[static_cast<std::size_t>(on ? fg : bg)];
      Rgb got = picture.at((column - 1) * 8 + x, (row - 1) * 16 + y);
      if (!(got == want))
        return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") of cell (" << row << ", " << column
                                             << ") is " << int{got.r} << "," << int{got.g} << "," << int{got.b};
    }
  }
  return ::testing::AssertionSuccess();
}

TEST(PagePicture, CellsAreGlyphsInThePaletteAndRulesJoinAcrossCells) {
  TempFolder folder;
  const BitmapFont font = BitmapFont::load(BitmapFont::installedPath);
  Grid grid;
  grid.at(1, 1) = Cell{'A', 0x1C};       // light red on blue
  grid.at(10, 65) = Cell{'_', 0x8E};     // blinking yellow: drawn in its visible phase, on black
  grid.at(25, 80) = Cell{'\x01', 0x7F};  // white on light grey, the last cell
  // A cross of rules in light blue: ─┼─ with │ above and below.
  grid.at(5, 4) = grid.at(5, 6) = Cell{0xC4, 0x09};
  grid.at(5, 5) = Cell{0xC5, 0x09};
  grid.at(4, 5) = grid.at(6, 5) = Cell{0xB3, 0x09};
  const std::string path = (folder.path() / "screen.png").string();
  PngWriter::write(path, PagePicture::width, PagePicture::height, PagePicture::render(grid, font), vgaPalette);

  Decoded picture = decode(path);
  ASSERT_EQ(picture.width, 640);
  ASSERT_EQ(picture.height, 400);
  EXPECT_TRUE(showsGlyph(picture, font, 1, 1, 'A', 12, 1));
  EXPECT_TRUE(showsGlyph(picture, font, 10, 65, '_', 14, 0));
  EXPECT_TRUE(showsGlyph(picture, font, 25, 80, 1, 15, 7));
  EXPECT_TRUE(showsGlyph(picture, font, 5, 5, 0xC5, 9, 0));
  EXPECT_TRUE(showsGlyph(picture, font, 2, 2, ' ', 7, 0));

  // The joint's rules run on unbroken into the cells beside it: one pixel row
  // lit from the left edge of (5, 4) to the right edge of (5, 6), and one
  // pixel column from the top of (4, 5) to the bottom of (6, 5).
  const Rgb blue = vgaPalette[9];
  int lineY = -1, lineX = -1;
  for (int y = 0; y < 16 && lineY < 0; ++y)
    if (font.glyph(0xC4)[static_cast<std::size_t>(y)] == 0xFF) lineY = 4 * 16 + y;
  for (int x = 0; x < 8 && lineX < 0; ++x)
    if (font.glyph(0xB3)[0] & (0x80 >> x)) lineX = 4 * 8 + x;
  ASSERT_GE(lineY, 0);
  ASSERT_GE(lineX, 0);
  for (int x = 3 * 8; x < 6 * 8; ++x) EXPECT_EQ(picture.at(x, lineY), blue) << "x " << x;
  for (int y = 3 * 16; y < 6 * 16; ++y) EXPECT_EQ(picture.at(lineX, y), blue) << "y " << y;
}

TEST(PagePicture, APreviewPageAndEveryPageOfAnIssueArePictures) {
  TempFolder folder;
  for (const char* name : {"DATA3", "DATA5"})
    std::filesystem::copy_file(std::filesystem::path(VORQ_DEMO_DIR) / name, folder.path() / name);
  const BitmapFont font = BitmapFont::load(BitmapFont::installedPath);

  VorqCheck::Outcome one = runCheck({"--preview", "--page", "2", "--png", "page.png", "DATA5"});
  EXPECT_EQ(one.status, 0) << one.err;
  EXPECT_EQ(one.out, "");
  Decoded picture = decode("page.png");
  // The prompt's box corner of the frame, and the highlighted ENTER.
  EXPECT_TRUE(showsGlyph(picture, font, 22, 7, 0xDA, 9, 0));
  EXPECT_TRUE(showsGlyph(picture, font, 23, 17, 'E', 14, 0));

  VorqCheck::Outcome all = runCheck({"--preview", "--all", "--png-dir", "pictures", "DATA5"});
  EXPECT_EQ(all.status, 0) << all.err;
  for (const char* name : {"DATA5-1.png", "DATA5-2.png", "DATA5-3.png"})
    EXPECT_TRUE(std::filesystem::exists(folder.path() / "pictures" / name)) << name;
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "pictures" / "DATA5-4.png"));
  EXPECT_EQ(decode("pictures/DATA5-2.png").rgb, picture.rgb);
}

}  // namespace
