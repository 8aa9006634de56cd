// The converter: UTF-8 into code page 437 with a report of what it lacks,
// every line end CR LF, the page count from the lines, and never over its input.
#include <gtest/gtest.h>

#include "CheckFixture.h"
#include "check/CheckError.h"

namespace {

class NewsletterFixTest : public ::testing::Test {
 protected:
  TempFolder folder;
};

TEST_F(NewsletterFixTest, ConvertsUtf8LinesAndLineEnds) {
  // LF, CR LF and CR alone; a code page 437 line is left as it is; a line
  // without a line end at the end gets one.
  folder.write("IN", "Zo\xC3\xAB\nCaf\xC3\xA9\r\nold \x82\rx \xE2\x80\xA2 \xE2\x82\xAC \xE2\x96\x91\n1");
  VorqCheck::Outcome outcome = runCheck({"--fix", "IN", "OUT"});
  EXPECT_EQ(folder.read("OUT"), "Zo\x89\r\nCaf\x82\r\nold \x82\r\nx ? ? \xB0\r\n1\r\n");
  EXPECT_EQ(outcome.out,
            "IN:1: note: written to OUT: 5 lines, 3 of them from UTF-8, 4 line ends made CR LF\n"
            "IN:4:3: warning: \"\xE2\x80\xA2\" (U+2022): its code page 437 byte 7 acts on the screen instead of "
            "showing; written as ?\n"
            "IN:4:7: warning: \"\xE2\x82\xAC\" (U+20AC): it has no code page 437 form; written as ?\n");
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(folder.read("IN").substr(0, 3), "Zo\xC3") << "the input is left as it was";
}

TEST_F(NewsletterFixTest, LeavesOutTheByteOrderMark) {
  folder.write("IN", "\xEF\xBB\xBFZo\xC3\xAB\r\n");
  VorqCheck::Outcome outcome = runCheck({"--fix", "IN", "OUT"});
  EXPECT_EQ(folder.read("OUT"), "Zo\x89\r\n");
  EXPECT_NE(outcome.out.find("IN:1:1: note: the UTF-8 byte order mark is left out\n"), std::string::npos);
}

TEST_F(NewsletterFixTest, SetsThePageCountFromTheLinesAndFillsTheLastPage) {
  struct Case {
    const char* name;
    std::string header;
    int lines;
    std::string countLine;  // as it comes out
    int filler;             // empty lines added
  };
  const Case cases[] = {
      {"too high", headerOf("Ann", "T", "5"), 31, "3", 14},
      {"too low", headerOf("Ann", "T", "1"), 30, "2", 0},
      {"a word", headerOf("Ann", "T", "pages"), 15, "1", 0},
      {"an empty line", headerOf("Ann", "T", ""), 16, "2", 14},
      {"blanks before and after", headerOf("Ann", "T", "  9  "), 5, "  1  ", 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    folder.write("IN", c.header + numberedLines(1, c.lines));
    VorqCheck::Outcome outcome = runCheck({"--fix", "--count", "IN", "OUT"});
    EXPECT_EQ(outcome.status, 0) << outcome.out;
    std::string expected = "Ann\r\nT\r\nextra\r\n" + c.countLine + "\r\n" + numberedLines(1, c.lines);
    for (int i = 0; i < c.filler; ++i) expected += "\r\n";
    EXPECT_EQ(folder.read("OUT"), expected);
    // What it wrote reads as it should: every page whole, nothing left over.
    VorqCheck::Outcome check = runCheck({"--strict", "OUT"});
    EXPECT_EQ(check.status, 0) << check.out;
  }
}

TEST_F(NewsletterFixTest, FillsTheLastPageWhereTheDataEnds) {
  // The fourth line ends at the byte 26 without a line end: it is ended, and
  // the filler stands before the byte 26, where it is read.
  folder.write("IN", headerOf("Ann", "T", "1") + numberedLines(1, 3) + "end\x1a" + "never read\r\n");
  runCheck({"--fix", "--count", "IN", "OUT"});
  std::string filler;
  for (int i = 0; i < 11; ++i) filler += "\r\n";
  EXPECT_EQ(folder.read("OUT"),
            headerOf("Ann", "T", "1") + numberedLines(1, 3) + "end\r\n" + filler + "\x1a" + "never read\r\n");
}

TEST_F(NewsletterFixTest, CannotSetTheCountOfAHeaderThatEndsEarly) {
  folder.write("IN", "Ann\nTitle\n");
  VorqCheck::Outcome outcome = runCheck({"--fix", "--count", "IN", "OUT"});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_NE(outcome.out.find("OUT:2: error: error 62 while the header is read: the page count is left as it was"),
            std::string::npos)
      << outcome.out;
  EXPECT_EQ(folder.read("OUT"), "Ann\r\nTitle\r\n") << "the conversion is written all the same";
}

TEST_F(NewsletterFixTest, NeverWritesOverItsInput) {
  folder.write("IN", "a\nb\n");
  EXPECT_THROW(runCheck({"--fix", "IN", "IN"}), CheckError);
  EXPECT_THROW(runCheck({"--fix", "IN", "./IN"}), CheckError);
  EXPECT_EQ(folder.read("IN"), "a\nb\n");
}

}  // namespace
