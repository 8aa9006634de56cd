// Which charset a TERM value or a --charset name means.
#include "console/Charset.h"

#include <gtest/gtest.h>

namespace {

// Names are compared whole and with their case, not by how they begin: "ansi-bbs" means code page
// 437 but "ansi-m" does not. Whatever is not listed, the empty value too, falls back to UTF-8.
TEST(Charset, FollowsTerm) {
  struct Case {
    const char* term;
    Charset charset;
  };
  const Case cases[] = {
      {"ansi", Charset::cp437},     {"pcansi", Charset::cp437},   {"pcansi-25", Charset::cp437},
      {"ansi.sys", Charset::cp437}, {"scoansi", Charset::cp437},  {"cons25", Charset::cp437},
      {"pc3", Charset::cp437},      {"ansi-bbs", Charset::cp437}, {"syncterm", Charset::cp437},
      {"qansi", Charset::cp437},    {"pc-ansi", Charset::cp437},  {"xterm-256color", Charset::utf8},
      {"linux", Charset::utf8},     {"vt100", Charset::utf8},     {"ansi-m", Charset::utf8},
      {"ANSI", Charset::utf8},  // terminfo names are exact
      {"pc3 ", Charset::utf8},      {"", Charset::utf8},          {"screen", Charset::utf8},
  };
  for (const Case& c : cases) EXPECT_EQ(charsetFor(c.term), c.charset) << '"' << c.term << '"';
}

// Unlike a TERM value, a name given here may be in capitals, and an unknown one gives no charset
// instead of falling back to UTF-8, so the caller can tell a mistyped name. Blanks are not
// trimmed.
TEST(Charset, NamedOnTheCommandLine) {
  struct Case {
    const char* name;
    std::optional<Charset> charset;
  };
  const Case cases[] = {
      {"cp437", Charset::cp437}, {"CP437", Charset::cp437}, {"utf-8", Charset::utf8},
      {"UTF-8", Charset::utf8},  {"utf8", Charset::utf8},   {"437", std::nullopt},
      {"latin1", std::nullopt},  {"", std::nullopt},        {"cp437 ", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(charsetNamed(c.name), c.charset) << '"' << c.name << '"';
}

}  // namespace
