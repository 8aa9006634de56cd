// Code page 437 as the terminal sees it: the published table for 0x80-0xFE,
// the usual glyphs for the control bytes, and the reverse lookup for keys.
#include "console/Cp437.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <utility>

#include "console/Utf8Character.h"

namespace {

// 0x00-0x1F: the glyphs the PC's character generator shows for control bytes.
// Byte 0 shows as a blank, as on the PC screen.
constexpr std::array<char32_t, 32> controlGlyphs = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00-07
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 08-0F
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10-17
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 18-1F
};

// 0x80-0xFF: the published code page 437 table. 0xFF (no-break space) is sent
// as a plain blank, so that no terminal shows it differently.
constexpr std::array<char32_t, 128> upperGlyphs = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80-87
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88-8F
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90-97
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98-9F
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0-A7
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8-AF
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0-B7
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8-BF
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0-C7
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8-CF
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0-D7
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8-DF
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0-E7
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8-EF
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0-F7
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x0020,  // F8-FF
};

constexpr char32_t lookUp(std::size_t byte) {
  if (byte < 0x20) return controlGlyphs[byte];
  if (byte == 0x7F) return 0x2302;  // ⌂
  if (byte < 0x80) return static_cast<char32_t>(byte);
  return upperGlyphs[byte - 0x80];
}

constexpr std::array<Utf8Bytes, 256> glyphs = [] {
  std::array<Utf8Bytes, 256> table{};
  for (std::size_t b = 0; b < table.size(); ++b) table[b] = encodeUtf8(lookUp(b));
  return table;
}();

/// Glyphs beyond ASCII, and look-alikes people type for them, by code point.
struct Reverse {
  char32_t codePoint;
  std::uint8_t byte;
};

// A few characters that keyboards produce for the same letter or sign.
constexpr std::array<Reverse, 4> lookAlikes = {{
    {0x00A0, 0xFF},  // no-break space
    {0x03B2, 0xE1},  // Greek beta, drawn as ß
    {0x03BC, 0xE6},  // Greek mu, drawn as µ
    {0x2126, 0xEA},  // ohm sign, drawn as Ω
}};

constexpr auto reverseTable = [] {
  std::array<Reverse, 31 + 1 + 127 + lookAlikes.size()> table{};
  std::size_t n = 0;
  for (std::size_t b = 1; b < 0x20; ++b) table[n++] = {controlGlyphs[b], static_cast<std::uint8_t>(b)};
  table[n++] = {0x2302, 0x7F};
  for (std::size_t b = 0x80; b < 0xFF; ++b) table[n++] = {upperGlyphs[b - 0x80], static_cast<std::uint8_t>(b)};
  for (const Reverse& r : lookAlikes) table[n++] = r;
  std::sort(table.begin(), table.end(), [](Reverse a, Reverse b) { return a.codePoint < b.codePoint; });
  return table;
}();

}  // namespace

namespace Cp437 {

char32_t codePoint(std::uint8_t byte) { return lookUp(byte); }

std::string_view glyph(std::uint8_t byte) { return glyphs[byte].view(); }

std::optional<std::uint8_t> fromUnicode(char32_t cp) {
  if (cp < 0x80) return static_cast<std::uint8_t>(cp);
  auto it = std::lower_bound(reverseTable.begin(), reverseTable.end(), cp,
                             [](Reverse r, char32_t value) { return r.codePoint < value; });
  if (it == reverseTable.end() || it->codePoint != cp) return std::nullopt;
  return it->byte;
}

}  // namespace Cp437
