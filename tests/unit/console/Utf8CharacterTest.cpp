// UTF-8 one character at a time: written at each length's bounds, and read
// back, or refused when malformed or not all there yet.
#include "console/Utf8Character.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::string_literals;

TEST(Utf8Character, EncodesEachLengthAtItsBounds) {
  struct Case {
    char32_t codePoint;
    std::string bytes;
  };
  const Case cases[] = {
      {0x00, "\0"s},
      {0x7F, "\x7f"},
      {0x80, "\xc2\x80"},
      {0x7FF, "\xdf\xbf"},
      {0x800, "\xe0\xa0\x80"},
      {0x2302, "\xe2\x8c\x82"},
      {0xFFFF, "\xef\xbf\xbf"},
      {0x10000, "\xf0\x90\x80\x80"},
      {0x10FFFF, "\xf4\x8f\xbf\xbf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("U+" + std::to_string(static_cast<unsigned>(c.codePoint)));
    EXPECT_EQ(encodeUtf8(c.codePoint).view(), c.bytes);
    std::string appended = "x";
    appendUtf8(appended, c.codePoint);
    EXPECT_EQ(appended, "x" + c.bytes);
    Utf8Character back = decodeUtf8(c.bytes, 0);
    EXPECT_EQ(back.kind, Utf8Character::complete);
    EXPECT_EQ(back.codePoint, c.codePoint);
    EXPECT_EQ(back.length, c.bytes.size());
  }
}

TEST(Utf8Character, RefusesMalformedAndWaitsForTheRest) {
  struct Case {
    std::string bytes;
    Utf8Character::Kind kind;
    std::size_t length;
  };
  const Case cases[] = {
      {"\x80", Utf8Character::invalid, 1},              // a stray continuation byte
      {"\xc0\xaf", Utf8Character::invalid, 1},          // overlong by its lead
      {"\xe0\x80\xaf", Utf8Character::invalid, 3},      // overlong
      {"\xed\xa0\x80", Utf8Character::invalid, 3},      // a surrogate
      {"\xf4\x90\x80\x80", Utf8Character::invalid, 4},  // past U+10FFFF
      {"\xe2\x41", Utf8Character::invalid, 1},          // broken off by ASCII
      {"\xe2\x8c", Utf8Character::incomplete, 0},
      {"\xf0", Utf8Character::incomplete, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    Utf8Character got = decodeUtf8(c.bytes, 0);
    EXPECT_EQ(got.kind, c.kind);
    EXPECT_EQ(got.length, c.length);
  }
}

}  // namespace
