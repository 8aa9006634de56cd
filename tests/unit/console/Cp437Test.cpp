// The code page 437 glyph table and its reverse.
#include "console/Cp437.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Cp437, GlyphsOfSomeBytes) {
  struct Case {
    std::uint8_t byte;
    std::string_view utf8;
  };
  const Case cases[] = {
      {'A', "A"},       {' ', " "},       {0x00, " "},      {0xFF, " "},      {0x01, "\u263A"}, {0x07, "\u2022"},
      {0x1F, "\u25BC"}, {0x7F, "\u2302"}, {0x82, "\u00E9"}, {0xA8, "\u00BF"}, {0xC4, "\u2500"}, {0xDB, "\u2588"},
      {0xE1, "\u00DF"}, {0xFE, "\u25A0"}, {0x9E, "\u20A7"}, {0xF9, "\u2219"},
  };
  // The conversion to int makes a failure print the byte's number; a std::uint8_t would stream as
  // a raw character.
  for (const Case& c : cases) EXPECT_EQ(Cp437::glyph(c.byte), c.utf8) << "byte " << int{c.byte};
}

TEST(Cp437, EveryGlyphIsOneCharacterWithoutVariationSelector) {
  for (int b = 0; b < 256; ++b) {
    std::string_view g = Cp437::glyph(static_cast<std::uint8_t>(b));
    // Asserted rather than expected, because reading g[0] of an empty view is undefined.
    ASSERT_FALSE(g.empty());
    // Where char is signed, a byte such as 0xE2 would be negative and pass for ASCII below.
    auto lead = static_cast<unsigned char>(g[0]);
    // The lead byte tells the length of one UTF-8 character: 0xC3 gives 2, 0xE2 gives 3. A
    // variation selector after the glyph would add three bytes and break the equality.
    std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : 3;
    EXPECT_EQ(g.size(), length) << "byte " << b;
    EXPECT_GE(Cp437::codePoint(static_cast<std::uint8_t>(b)), 0x20u) << "byte " << b;
  }
}

TEST(Cp437, CharactersBackToBytes) {
  EXPECT_EQ(Cp437::fromUnicode(U'é'), 130);
  EXPECT_EQ(Cp437::fromUnicode(U'─'), 196);
  EXPECT_EQ(Cp437::fromUnicode(U'a'), 'a');
  EXPECT_EQ(Cp437::fromUnicode(0x0D), 13);
  // Byte 0xE1 is shown as ß, yet β must reach it too, so the reverse is wider than the table.
  EXPECT_EQ(Cp437::fromUnicode(U'β'), 0xE1);
  EXPECT_EQ(Cp437::fromUnicode(U'€'), std::nullopt);
  EXPECT_EQ(Cp437::fromUnicode(0x1F600), std::nullopt);
}

// Bytes 0 and 255 both show as a blank, so only 1 to 254 come back as themselves.
TEST(Cp437, EveryShownByteComesBack) {
  for (int b = 1; b <= 254; ++b) {
    auto byte = static_cast<std::uint8_t>(b);
    EXPECT_EQ(Cp437::fromUnicode(Cp437::codePoint(byte)), byte) << "byte " << b;
  }
}

}  // namespace
