// UTF-8 as people's editors write it, told apart from code page 437 bytes.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace Utf8Text {

/// One character decoded from UTF-8.
struct Character {
  char32_t codePoint;
  std::size_t length;  ///< its bytes, 1 to 4
};

/// The well-formed character at `at`, or nothing for a byte that begins none
/// (an overlong form, a surrogate and a stray continuation byte begin none).
std::optional<Character> decode(std::string_view bytes, std::size_t at);

/// Whether `line` looks like UTF-8: it has at least one character of two or
/// more bytes, and every byte above 127 belongs to a well-formed one.
bool looksLikeUtf8(std::string_view line);

}  // namespace Utf8Text
