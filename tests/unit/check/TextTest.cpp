// The file's text as vorq-check reads it besides the program's reading: UTF-8
// told from code page 437, and lines and columns as editors count them.
#include <gtest/gtest.h>

#include "check/EditorLines.h"
#include "check/Utf8Text.h"

namespace {

// The answer is for the whole line: it takes at least one multi-byte character, and a single byte
// that fits no valid form makes the line code page 437. Plain ASCII gives false, since it reads
// the same both ways.
TEST(Utf8Text, TellsUtf8FromCodePage437) {
  struct Case {
    const char* name;
    std::string line;
    bool utf8;
  };
  const Case cases[] = {
      {"plain ASCII is either", "plain text", false},
      {"an accent", "caf\xC3\xA9", true},
      {"three and four bytes", "\xE2\x82\xAC \xF0\x9F\x98\x80", true},
      {"code page 437 box and letters", "\xC9\xCD\xBB \x82", false},
      {"an overlong form", "\xC0\xAF", false},
      {"a surrogate", "\xED\xA0\x80", false},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", false},
      {"cut short", "caf\xC3", false},
      {"one stray byte among good ones", "caf\xC3\xA9 \xB0", false},
  };
  for (const Case& c : cases) EXPECT_EQ(Utf8Text::looksLikeUtf8(c.line), c.utf8) << c.name;
  // 0xE2 gives 2, 0x94 gives 0x14 and 0x80 gives 0: 0x2000 + 0x14 * 64 = 0x2500.
  EXPECT_EQ(Utf8Text::decode("\xE2\x94\x80", 0)->codePoint, U'\u2500');
}

TEST(EditorLines, CountsLinesAsEditorsDo) {
  const EditorLines lines("one\r\ntwo\nthree\rfour");
  ASSERT_EQ(lines.count(), 4u);
  EXPECT_EQ(lines.text(3), "three");
  EXPECT_EQ(lines.end(1), LineEnd::crLf);
  EXPECT_EQ(lines.end(2), LineEnd::lfAlone);
  EXPECT_EQ(lines.end(3), LineEnd::crAlone);
  EXPECT_EQ(lines.end(4), LineEnd::none);
  struct Place {
    std::size_t offset, line, column;
  };
  for (Place p : {Place{0, 1, 1}, Place{2, 1, 3}, Place{3, 1, 4}, Place{4, 1, 5}, Place{5, 2, 1}, Place{9, 3, 1},
                  Place{15, 4, 1}, Place{19, 4, 5}}) {
    EditorPlace got = lines.place(p.offset);
    EXPECT_EQ(got.line, p.line) << "offset " << p.offset;
    EXPECT_EQ(got.column, p.column) << "offset " << p.offset;
  }
  EXPECT_EQ(EditorLines("a\r\n").place(3).line, 2u) << "behind the last line end";
  EXPECT_EQ(EditorLines("").place(0).line, 1u);
}

}  // namespace
