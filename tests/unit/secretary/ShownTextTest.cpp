// The forms in which application bytes reach people and programs: exact
// UTF-8, and visible forms in which no byte acts on a terminal.
#include "secretary/ShownText.h"

#include <gtest/gtest.h>

#include <string>

using namespace std::string_literals;

namespace {

TEST(ShownText, EachFormOfTheOddBytes) {
  struct Case {
    std::string bytes;
    std::string utf8;
    std::string visible;
    std::string keys;
  };
  const Case cases[] = {
      {"Zed", "Zed", "Zed", "Zed"},
      {"a b", "a b", "a b", "a<32>b"},
      {"\r", "\r", "^M", "<13>"},
      {"\n", "\n", "^J", "<10>"},
      {"\0"s, "\0"s, "^@", "<0>"},
      {"\x1b[2J", "\x1b[2J", "^[[2J", "<27>[2J"},
      {"\x7f", "\x7f", "^?", "<127>"},
      {"\x1f", "\x1f", "^_", "<31>"},
      {"\x82t\xe9", "\xc3\xa9t\xce\x98", "\xc3\xa9t\xce\x98", "\xc3\xa9t\xce\x98"},  // é, t, Θ
      {"\xb0\xdb", "\xe2\x96\x91\xe2\x96\x88", "\xe2\x96\x91\xe2\x96\x88", "\xe2\x96\x91\xe2\x96\x88"},
      {"\xff", "\xc2\xa0", "<255>", "<255>"},
      {"\x9b", "\xc2\xa2", "\xc2\xa2", "\xc2\xa2"},  // ¢, not the C1 control 0x9B
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ShownText::hex(c.bytes));
    EXPECT_EQ(ShownText::utf8(c.bytes), c.utf8);
    EXPECT_EQ(ShownText::visible(c.bytes), c.visible);
    EXPECT_EQ(ShownText::visibleKeys(c.bytes), c.keys);
  }
}

TEST(ShownText, NoVisibleFormHoldsAControlByte) {
  std::string every;
  for (int b = 0; b < 256; ++b) every += static_cast<char>(b);
  for (const std::string& shown :
       {ShownText::visible(every), ShownText::visibleKeys(every), ShownText::visibleName(every)}) {
    for (unsigned char c : shown) EXPECT_FALSE(c < 0x20 || c == 0x7F) << int(c);
    // And no C1 control as UTF-8 (U+0080 to U+009F is C2 80 to C2 9F).
    EXPECT_EQ(shown.find("\xc2\x9b"), std::string::npos);
  }
}

TEST(ShownText, NamesShowOnlyPrintableAscii) {
  EXPECT_EQ(ShownText::visibleName("20261225-1.TXT"), "20261225-1.TXT");
  EXPECT_EQ(ShownText::visibleName("a\x1b]0;x\a b\xc3\xa9"), "a<27>]0;x<7><32>b<195><169>");
}

TEST(ShownText, BytesAreWorthShowingWhenTheVisibleFormIsNotPlain) {
  EXPECT_FALSE(ShownText::needsBytes("Zed Head, \xe9"));
  for (std::string odd : {"a\nb"s, "\0"s, "\xff"s, "^J"s, "<13>"s}) EXPECT_TRUE(ShownText::needsBytes(odd)) << odd;
  EXPECT_EQ(ShownText::hex("\r\n\x82 "), "0D 0A 82 20");
}

}  // namespace
