// One UTF-8 character read from bytes that may still be arriving (the key
// decoder reads the terminal's input with it, vorq-check the issue maker's
// text), and one character written as UTF-8 (the glyph table, vorq-applications).
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

/// What the bytes at an offset make as UTF-8.
struct Utf8Character {
  enum Kind {
    complete,    ///< a well-formed character of `length` bytes
    incomplete,  ///< well-formed so far, but its last bytes are not there yet
    invalid,     ///< no character: the first `length` bytes begin none
  } kind;
  char32_t codePoint = 0;  ///< complete only
  std::size_t length = 0;  ///< bytes taken (complete, invalid)
};

/// The character that starts at `at` (below `bytes.size()`). An overlong form,
/// a surrogate, a value past U+10FFFF and a stray continuation byte are invalid.
inline Utf8Character decodeUtf8(std::string_view bytes, std::size_t at) {
  auto lead = static_cast<unsigned char>(bytes[at]);
  if (lead < 0x80) return {Utf8Character::complete, lead, 1};
  std::size_t length = 0;
  char32_t cp = 0;
  char32_t least = 0;  // below this the encoding is overlong
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, cp = lead & 0x1Fu, least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, cp = lead & 0x0Fu, least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, cp = lead & 0x07u, least = 0x10000;
  } else {
    return {Utf8Character::invalid, 0, 1};
  }
  for (std::size_t k = 1; k < length; ++k) {
    if (at + k >= bytes.size()) return {Utf8Character::incomplete, 0, 0};
    auto c = static_cast<unsigned char>(bytes[at + k]);
    if ((c & 0xC0) != 0x80) return {Utf8Character::invalid, 0, k};
    cp = (cp << 6) | (c & 0x3Fu);
  }
  if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {Utf8Character::invalid, 0, length};
  return {Utf8Character::complete, cp, length};
}

/// The UTF-8 bytes of one character.
struct Utf8Bytes {
  std::array<char, 4> bytes{};
  std::size_t size = 0;

  std::string_view view() const { return {bytes.data(), size}; }
};

/// `codePoint` (at most U+10FFFF, not a surrogate) as UTF-8.
constexpr Utf8Bytes encodeUtf8(char32_t codePoint) {
  Utf8Bytes u;
  auto put = [&u](char32_t value) { u.bytes[u.size++] = static_cast<char>(value & 0xFF); };
  if (codePoint < 0x80) {
    put(codePoint);
  } else if (codePoint < 0x800) {
    put(0xC0 | (codePoint >> 6));
    put(0x80 | (codePoint & 0x3F));
  } else if (codePoint < 0x10000) {
    put(0xE0 | (codePoint >> 12));
    put(0x80 | ((codePoint >> 6) & 0x3F));
    put(0x80 | (codePoint & 0x3F));
  } else {
    put(0xF0 | (codePoint >> 18));
    put(0x80 | ((codePoint >> 12) & 0x3F));
    put(0x80 | ((codePoint >> 6) & 0x3F));
    put(0x80 | (codePoint & 0x3F));
  }
  return u;
}

/// Appends `codePoint` to `out` as UTF-8.
inline void appendUtf8(std::string& out, char32_t codePoint) { out += encodeUtf8(codePoint).view(); }
