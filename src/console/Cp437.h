// Code page 437 as the terminal sees it: the glyph of every byte in UTF-8,
// and the byte of a typed Unicode character.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace Cp437 {

/// The Unicode code point shown for `byte` (bytes 0 and 255 show as a blank).
char32_t codePoint(std::uint8_t byte);

/// The UTF-8 bytes of the glyph of `byte`; never a variation selector.
std::string_view glyph(std::uint8_t byte);

/// The byte whose glyph is `codePoint`, code points below 128 being their own
/// byte; nothing for a character outside code page 437.
std::optional<std::uint8_t> fromUnicode(char32_t codePoint);

}  // namespace Cp437
