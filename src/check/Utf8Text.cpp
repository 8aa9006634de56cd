// Decoding UTF-8, and telling a UTF-8 line from a line of code page 437.
#include "check/Utf8Text.h"

namespace Utf8Text {

std::optional<Character> decode(std::string_view bytes, std::size_t at) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  unsigned char lead = byte(at);
  if (lead < 0x80) return Character{lead, 1};
  std::size_t length = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 && lead <= 0xDF ? 2 : 0;
  if (length == 0 || lead > 0xF4 || at + length > bytes.size()) return std::nullopt;
  char32_t cp = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    unsigned char next = byte(at + i);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    cp = (cp << 6) | (next & 0x3F);
  }
  constexpr char32_t smallest[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < smallest[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
  return Character{cp, length};
}

bool looksLikeUtf8(std::string_view line) {
  bool wide = false;
  for (std::size_t i = 0; i < line.size();) {
    std::optional<Character> c = decode(line, i);
    if (!c) return false;
    wide = wide || c->length > 1;
    i += c->length;
  }
  return wide;
}

}  // namespace Utf8Text
