// One code page table for all output: the program's own (console/Cp437).
#include "secretary/ShownText.h"

#include <cstdint>

#include "console/Cp437.h"
#include "console/Utf8Character.h"

namespace {

/// The character of `byte` in code page 437 as a character set.
char32_t characterOf(std::uint8_t byte) {
  // Control bytes keep their own number here, so a caller that wants them visible must deal with
  // them first.
  if (byte < 0x80) return byte;
  if (byte == 0xFF) return 0x00A0;  // the console shows it as a plain blank
  return Cp437::codePoint(byte);
}

bool isControl(std::uint8_t byte) { return byte < 0x20 || byte == 0x7F; }

std::string numbered(std::uint8_t byte) { return "<" + std::to_string(byte) + ">"; }

}  // namespace

namespace ShownText {

std::string utf8(std::string_view bytes) {
  std::string out;
  // Only a starting size: a byte from 0x80 up takes more than one byte in UTF-8.
  out.reserve(bytes.size());
  for (unsigned char b : bytes) appendUtf8(out, characterOf(b));
  return out;
}

std::string visible(std::string_view bytes) {
  std::string out;
  for (unsigned char b : bytes) {
    if (isControl(b)) {
      out += '^';
      // Adding 0x40 turns 10 into 'J' and 0 into '@'; 0x7F would land outside ASCII, hence its own
      // case.
      out += static_cast<char>(b == 0x7F ? '?' : b + 0x40);
    } else if (b == 0xFF) {
      out += numbered(b);
    } else {
      appendUtf8(out, characterOf(b));
    }
  }
  return out;
}

std::string visibleKeys(std::string_view bytes) {
  std::string out;
  for (unsigned char b : bytes) {
    // A blank would be invisible among keys, so 'Y' and a blank show as Y<32>.
    if (isControl(b) || b == ' ' || b == 0xFF)
      out += numbered(b);
    else
      appendUtf8(out, characterOf(b));
  }
  return out;
}

std::string visibleName(std::string_view name) {
  std::string out;
  for (unsigned char b : name) {
    // The blank is numbered too, and bytes from 0x7F up are not converted, so the result is plain
    // ASCII.
    if (b > 0x20 && b < 0x7F)
      out += static_cast<char>(b);
    else
      out += numbered(b);
  }
  return out;
}

std::string hex(std::string_view bytes) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char b : bytes) {
    if (!out.empty()) out += ' ';
    out += digits[b >> 4];
    out += digits[b & 0x0F];
  }
  return out;
}

bool needsBytes(std::string_view bytes) {
  // '^' and '<' count because a typed ^J looks just like visible's form of byte 10.
  for (unsigned char b : bytes)
    if (isControl(b) || b == 0xFF || b == '^' || b == '<') return true;
  return false;
}

}  // namespace ShownText
