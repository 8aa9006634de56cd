// The converter: UTF-8 into code page 437 with a report of what it lacks,
// every line end CR LF, the page count from the lines, and never over its input.
#include <gtest/gtest.h>

#include "CheckFixture.h"
#include "check/CheckError.h"

namespace {

// The tests write IN, run --fix from IN to OUT and look at the bytes of OUT. What was changed is
// told on out, while a refusal to write over the input comes as a CheckError that runCheck lets
// through.
class NewsletterFixTest : public ::testing::Test {
 protected:
  TempFolder folder;
};

TEST_F(NewsletterFixTest, ConvertsUtf8LinesAndLineEnds) {
  // LF, CR LF and CR alone; a code page 437 line is left as it is; a line
  // without a line end at the end gets one.
  folder.write("IN", "Zo\xC3\xAB\nCaf\xC3\xA9\r\nold \x82\rx \xE2\x80\xA2 \xE2\x82\xAC \xE2\x96\x91 \xE2\x98\x83\n1");
  VorqCheck::Outcome outcome = runCheck({"--fix", "IN", "OUT"});
  EXPECT_EQ(folder.read("OUT"), "Zo\x89\r\nCaf\x82\r\nold \x82\r\nx \xF9 EUR \xB0 ?\r\n1\r\n");
  EXPECT_EQ(outcome.out,
            "IN:1: note: written to OUT: 5 lines, 3 of them from UTF-8, 4 line ends made CR LF, 2 characters given "
            "a near form\n"
            "IN:4:3: note: \"\xE2\x80\xA2\" (U+2022) written as \"\xE2\x88\x99\": once, line 4\n"
            "IN:4:7: note: \"\xE2\x82\xAC\" (U+20AC) written as \"EUR\": once, line 4\n"
            "IN:4:15: warning: \"\xE2\x98\x83\" (U+2603): it has no code page 437 form; written as ?\n");
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(folder.read("IN").substr(0, 3), "Zo\xC3") << "the input is left as it was";
}

TEST_F(NewsletterFixTest, GivesTypographicCharactersTheirNearForms) {
  struct Case {
    const char* name;
    std::string utf8;
    std::string cp437;
  };
  // Some literals are split after an escape because \x takes in as many hex digits as follow it: a
  // letter from a to f right behind it would become part of the number.
  const Case cases[] = {
      {"em and en dashes, minus",
       "a\xE2\x80\x94"
       "b\xE2\x80\x93"
       "c\xE2\x88\x92"
       "d",
       "a-b-c-d"},
      {"double quotes", "\xE2\x80\x9Chi\xE2\x80\x9D \xE2\x80\x9Elo\xE2\x80\x9C", "\"hi\" \"lo\""},
      {"single quotes and apostrophe", "\xE2\x80\x98x\xE2\x80\x99 it\xE2\x80\x99s", "'x' it's"},
      {"ellipsis", "wait\xE2\x80\xA6", "wait..."},
      {"bullet, whose own byte 7 rings", "\xE2\x80\xA2 item", "\xF9 item"},
      {"odd spaces and invisible ones",
       "a\xE2\x80\x89"
       "b\xC2\xAD"
       "c\xE2\x80\x8B"
       "d",
       "a bcd"},
      {"signs", "\xC2\xA9 \xE2\x84\xA2 \xE2\x82\xAC \xC3\x97", "(C) TM EUR x"},
      {"an arrow whose own byte 26 ends the data", "a \xE2\x86\x92 b", "a -> b"},
      {"capitals with accents code page 437 lacks", "\xC3\x80\xC3\x8A\xC3\x95", "AEO"},
      {"characters code page 437 has are its own", "\xC3\xA9\xC2\xAB\xE2\x94\x80", "\x82\xAE\xC4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    folder.write("IN", c.utf8 + "\r\n");
    VorqCheck::Outcome outcome = runCheck({"--fix", "IN", "OUT"});
    EXPECT_EQ(folder.read("OUT"), c.cp437 + "\r\n");
    EXPECT_EQ(outcome.out.find("written as ?"), std::string::npos) << outcome.out;
  }
}

TEST_F(NewsletterFixTest, SaysWhichCharactersWereChangedAndWhere) {
  std::string lines;
  for (int i = 1; i <= 7; ++i) lines += "line\xE2\x80\x99s " + std::to_string(i) + "\r\n";
  folder.write("IN", "\xE2\x80\x9Cq\xE2\x80\x9D\r\n" + lines);
  VorqCheck::Outcome outcome = runCheck({"--fix", "IN", "OUT"});
  EXPECT_EQ(outcome.out,
            "IN:1: note: written to OUT: 8 lines, 8 of them from UTF-8, 9 characters given a near form\n"
            "IN:1:1: note: \"\xE2\x80\x9C\" (U+201C) written as \"\"\": once, line 1\n"
            "IN:1:5: note: \"\xE2\x80\x9D\" (U+201D) written as \"\"\": once, line 1\n"
            "IN:2:5: note: \"\xE2\x80\x99\" (U+2019) written as \"'\": 7 times, lines 2, 3, 4, 5, 6 and 2 more\n");
}

TEST_F(NewsletterFixTest, LeavesOutTheByteOrderMark) {
  // Left in, the mark would stand in front of the author, the first field of the header.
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
  // The count is the number of lines divided by 15 and rounded up: 31 lines need 3 pages, and 45 -
  // 31 gives 14 empty lines of filler. Blanks around a plain number are kept. With "2 pages" and
  // 15 lines the result is 1, so the word after the number is not counted as a sixteenth line.
  const Case cases[] = {
      {"too high", headerOf("Ann", "T", "5"), 31, "3", 14},
      {"too low", headerOf("Ann", "T", "1"), 30, "2", 0},
      {"a word", headerOf("Ann", "T", "pages"), 15, "1", 0},
      {"an empty line", headerOf("Ann", "T", ""), 16, "2", 14},
      {"blanks before and after", headerOf("Ann", "T", "  9  "), 5, "  1  ", 10},
      // The rest of the count line would be line 1 of page 1: the line is rewritten whole.
      {"a word after the count", headerOf("Ann", "T", "2 pages"), 15, "1", 0},
      {"a word after the count that filled a page", headerOf("Ann", "T", "1 pages"), 30, "2", 0},
      {"a comma and text after the count", headerOf("Ann", "T", "3, more"), 16, "2", 14},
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
  // The three numbered lines and "end" make 4, and 15 - 4 leaves 11 to fill. What follows the byte
  // 26 is kept as it was.
  for (int i = 0; i < 11; ++i) filler += "\r\n";
  EXPECT_EQ(folder.read("OUT"),
            headerOf("Ann", "T", "1") + numberedLines(1, 3) + "end\r\n" + filler + "\x1a" + "never read\r\n");
}

TEST_F(NewsletterFixTest, CannotSetTheCountOfAHeaderThatEndsEarly) {
  folder.write("IN", "Ann\nTitle\n");
  // The header has 2 of its 4 lines, so there is no count to set. OUT is written even so, and the
  // status and the error, which names OUT and not IN, tell of it.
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
  // ./IN is the same file under another spelling, so comparing the two names as text would not be
  // enough.
  EXPECT_THROW(runCheck({"--fix", "IN", "./IN"}), CheckError);
  EXPECT_EQ(folder.read("IN"), "a\nb\n");
}

}  // namespace
