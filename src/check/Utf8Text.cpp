// Decoding UTF-8, and telling a UTF-8 line from a line of code page 437.
#include "check/Utf8Text.h"

#include "console/Utf8Character.h"

namespace Utf8Text {

std::optional<Character> decode(std::string_view bytes, std::size_t at) {
  Utf8Character c = decodeUtf8(bytes, at);
  if (c.kind != Utf8Character::complete) return std::nullopt;
  return Character{c.codePoint, c.length};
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
