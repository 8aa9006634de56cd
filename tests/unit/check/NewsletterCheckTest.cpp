// The checker: one small newsletter per error and warning, the exact lines it
// prints and the exit status; a clean newsletter and the demo's three.
#include <gtest/gtest.h>

#include <filesystem>

#include "CheckFixture.h"

namespace {

// One newsletter with everything the checker should say about it. The text is written to a file
// called N, so each finding begins with N and the line, followed by the byte column where one is
// given. The findings are compared as a whole list, so their order counts and an extra line fails
// the case as well. An empty list stands for a clean newsletter.
struct Case {
  const char* name;
  std::string file;
  std::vector<std::string> findings;  // every printed line but the notes, with "N:" for the file's name
  int status;                         // 0 or 1; with --strict a warning gives 1 too
};

std::string repeated(char c, std::size_t n) { return std::string(n, c); }

const std::string ok = headerOf("Ann", "Title", "1");

const std::vector<Case> cases = {
    {"the data ends in the header",
     "Ann\r\nTitle\r\n",
     {"N:2: error: error 62: the data ends inside the header, before its author, title, extra text and page count "
      "are complete (a text field needs a line end or a comma after it); nothing is drawn"},
     1},
    {"the data ends before the last page",
     headerOf("Ann", "Title", "2") + numberedLines(1, 20),
     {"N:24: error: error 62 on page 2: the data ends after 5 of its 15 lines; the program draws the page's frame, "
      "title and author, then stops with the error report"},
     1},
    {"a count beyond single precision",
     headerOf("Ann", "Title", "1E39") + numberedLines(1, 15),
     {"N:4: error: error 6: the page count is beyond the single-precision range (about 3.4E38); nothing is drawn"},
     1},
    {"LF line ends",
     "Ann\nTitle\nx\n1\n" + repeated('a', 70) + "\n" + repeated('b', 70) + "\n",
     {"N:1: warning: line ends in LF alone, not CR LF (6 lines of 6): a page line does not end there, so lines run "
      "together up to 255 bytes and the pages take more of the file; vorq-check --fix writes CR LF",
      "N:6: error: error 62 on page 1: the data ends after 1 of its 15 lines; the program draws the page's frame, "
      "title and author, then stops with the error report"},
     1},
    {"CR line ends",
     "Ann\rTitle\rx\r1\r" + repeated('\r', 15),
     {"N:1: warning: line ends in CR alone, not CR LF (19 lines): the program ends the line there, but many editors "
      "do not; vorq-check --fix writes CR LF"},
     0},
    {"UTF-8",
     ok + "caf\xC3\xA9\r\n" + numberedLines(2, 14),
     {"N:5:4: warning: text that looks like UTF-8: \"\xC3\xA9\" (bytes C3 A9) shows as \"\xE2\x94\x9C\xE2\x8C\x90\"; "
      "vorq-check --fix converts it to code page 437"},
     0},
    {"a title of 30 bytes",
     headerOf("Ann", repeated('T', 30), "1") + numberedLines(1, 15),
     {"N:2: warning: the title is 30 bytes, and 29 fit from (2, 52): it is written from (3, 1), over the frame"},
     0},
    {"a title of 81 bytes",
     headerOf("Ann", repeated('T', 81), "1") + numberedLines(1, 15),
     {"N:2: warning: the title is 81 bytes, and 29 fit from (2, 52): it starts there and wraps onto row 3, over the "
      "frame"},
     0},
    {"an author of 19 bytes",
     headerOf(repeated('A', 19), "Title", "1") + numberedLines(1, 15),
     {"N:1: warning: the author is 19 bytes, and 18 fit after \"Written by \" from (4, 63): it is written from "
      "(5, 1), where page line 1 is written over it"},
     0},
    {"an unquoted comma in the title",
     headerOf("Ann", "News, Views", "1") + numberedLines(1, 15),
     {"N:2:5: warning: unquoted comma in the title: the fields become author \"Ann\", title \"News\", extra text "
      "\"Views\" and the page count is read from line 3 (\"extra\", 0); write the title between double quotes",
      "N:3: error: the page count 0 is below 1: no page shows, and the program goes straight back to the menu"},
     1},
    {"an unquoted comma in the author",
     headerOf("Smith, J", "Title", "1") + numberedLines(1, 15),
     {"N:1:6: warning: unquoted comma in the author: the fields become author \"Smith\", title \"J\", extra text "
      "\"Title\" and the page count is read from line 3 (\"extra\", 0); write the author between double quotes",
      "N:3: error: the page count 0 is below 1: no page shows, and the program goes straight back to the menu"},
     1},
    {"text after the count",
     headerOf("Ann", "Title", "1 pages") + numberedLines(2, 14),
     {"N:4:3: warning: text after the page count: \"pages\" becomes line 1 of page 1"},
     0},
    {"line 1 of 79 bytes",
     ok + repeated('w', 79) + "\r\n" + numberedLines(2, 14),
     {"N:5: warning: page 1, line 1 (79 bytes) does not fit its row: it takes 2 rows, so the lines after it start "
      "1 row lower"},
     0},
    {"line 2 of 80 bytes",
     ok + numberedLines(1, 1) + repeated('w', 80) + "\r\n" + numberedLines(3, 13),
     {"N:6: warning: page 1, line 2 (80 bytes) does not fit its row: it takes 2 rows, so the lines after it start "
      "1 row lower"},
     0},
    {"lines pushed below row 24",
     ok + numberedLines(1, 1) + repeated('w', 240) + "\r\n" + repeated('v', 240) + "\r\n" + numberedLines(4, 12),
     {"N:6: warning: page 1, line 2 (240 bytes) does not fit its row: it takes 4 rows, so the lines after it start "
      "3 rows lower",
      "N:7: warning: page 1, line 3 (240 bytes) does not fit its row: it takes 4 rows, so the lines after it start "
      "3 rows lower",
      "N:18: warning: page 1, line 14 is pushed down to row 24: the screen scrolls up 1 row after it, frame and title "
      "included",
      "N:19: warning: page 1, line 15 is pushed down to row 24: the screen scrolls up 1 row after it, frame and title "
      "included"},
     0},
    {"control bytes",
     ok + "a\fb\tc\ad\x1e\t\r\n" + numberedLines(2, 14),
     {"N:5:2: warning: page 1, line 1: a form feed (byte 12) at column 2 clears the screen, frame and title included",
      "N:5:4: warning: page 1, line 1: tabs (byte 9) at columns 4 and 9 write blanks up to the next tab stop of the "
      "screen (columns 9, 17, 25, ...)",
      "N:5:6: warning: page 1, line 1: a bell (byte 7) at column 6 sounds a tone",
      "N:5:8: warning: page 1, line 1: byte 30 at column 8 moves the cursor up"},
     0},
    {"one tab",
     ok + "a\tb\r\n" + numberedLines(2, 14),
     {"N:5:2: warning: page 1, line 1: a tab (byte 9) at column 2 writes blanks up to the next tab stop of the screen "
      "(columns 9, 17, 25, ...)"},
     0},
    {"a byte 26 before the end",
     ok + numberedLines(1, 15) + "\x1a" + "more\r\nand more\r\n",
     {"N:20:1: warning: byte 26 ends the data here, before the end of the file: nothing after it is ever read "
      "(2 lines from here)"},
     0},
    {"a byte 26 at the very end is the old end mark", ok + numberedLines(1, 15) + "\x1a", {}, 0},
    {"lines after the last page",
     ok + numberedLines(1, 17),
     {"N:20: warning: lines 20 to 21 come after the last page (page 1) and are never read"},
     0},
    {"empty lines after the last page are no matter", ok + numberedLines(1, 15) + "\r\n\r\n", {}, 0},
    {"blank lines after the last text are not counted",
     ok + numberedLines(1, 16) + "\r\n  \r\n",
     {"N:20: warning: line 20 comes after the last page (page 1) and is never read"},
     0},
    {"a last line of 401 bytes shows its first 255",
     ok + numberedLines(1, 14) + repeated('w', 401) + "\r\n",
     {"N:19: warning: page 1, line 15 (255 bytes) does not fit its row: it takes 4 rows",
      "N:19:256: warning: bytes 256 to 401 of line 19 come after the last page (page 1) and are never read: a line "
      "is read 255 bytes at most, and the page's last line ends before them"},
     0},
    {"the rest of a long last line and the lines after it",
     ok + numberedLines(1, 14) + repeated('w', 300) + "\r\nmore\r\nand more",
     {"N:19: warning: page 1, line 15 (255 bytes) does not fit its row: it takes 4 rows",
      "N:19:256: warning: bytes 256 to 300 of line 19 and lines 20 to 21 come after the last page (page 1) and are "
      "never read: a line is read 255 bytes at most, and the page's last line ends before them"},
     0},
    {"a last line of exactly 255 bytes is read whole",
     ok + numberedLines(1, 14) + repeated('w', 255) + "\r\nmore\r\n",
     {"N:19: warning: page 1, line 15 (255 bytes) does not fit its row: it takes 4 rows",
      "N:20: warning: line 20 comes after the last page (page 1) and is never read"},
     0},
    {"blanks past 255 bytes are no matter",
     ok + numberedLines(1, 14) + repeated('w', 255) + repeated(' ', 146) + "\r\n",
     {"N:19: warning: page 1, line 15 (255 bytes) does not fit its row: it takes 4 rows"},
     0},
    {"a count below 1",
     headerOf("Ann", "Title", "0.5") + numberedLines(1, 15),
     {"N:4: error: the page count 0.5 is below 1: no page shows, and the program goes straight back to the menu"},
     1},
    {"an empty count line shows nothing either",
     headerOf("Ann", "Title", "") + numberedLines(1, 15),
     {"N:4: error: the page count 0 is below 1: no page shows, and the program goes straight back to the menu"},
     1},
    {"a negative count",
     headerOf("Ann", "Title", "-1") + numberedLines(1, 15),
     {"N:4: error: the page count -1 is below 1: no page shows, and the program goes straight back to the menu"},
     1},
    {"all four fields on one line are meant", "Ann, Title, extra, 1\r\n" + numberedLines(1, 15), {}, 0},
};

// Google Test builds a new fixture, and so a new `folder`, for each test. The tests give
// vorq-check bare names such as N, so they depend on the current folder being the one `folder`
// writes into for as long as the fixture lives.
class NewsletterCheckTest : public ::testing::Test {
 protected:
  TempFolder folder;
};

// Runs each case twice on the same file, without and with --strict. Notes are filtered out before
// the comparison, since even a clean newsletter prints some.
TEST_F(NewsletterCheckTest, EachProblemGivesItsLinesAndStatus) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case replaces the N of the one before, so nothing of an earlier newsletter may be left
    // in it.
    folder.write("N", c.file);
    VorqCheck::Outcome plain = runCheck({"N"});
    EXPECT_EQ(findingLines(plain.out), c.findings) << plain.out;
    EXPECT_EQ(plain.status, c.status);
    EXPECT_EQ(plain.err, "");
    VorqCheck::Outcome strict = runCheck({"--strict", "N"});
    // With --strict a warning alone raises the status from 0 to 1, as in the UTF-8 case, while a
    // case with an error has 1 in both runs. The status expected here therefore follows from
    // whether there are findings at all.
    EXPECT_EQ(strict.status, c.findings.empty() ? 0 : 1);
  }
}

TEST_F(NewsletterCheckTest, ACleanNewsletterGivesTheHeaderAlone) {
  // The whole output is compared below, so a warning would fail the test too. The blanks before
  // Ann Author are dropped, the quotes keep the comma inside the title, and the count 2.9 is cut
  // to 2, not rounded to 3: the 30 lines fill 2 pages exactly.
  folder.write("DATA6", "  Ann Author\r\n\"News, Views\"\r\nan extra text\r\n2.9\r\n" + numberedLines(1, 30));
  VorqCheck::Outcome outcome = runCheck({"DATA6"});
  EXPECT_EQ(outcome.out,
            "DATA6:1: note: author \"Ann Author\"\n"
            "DATA6:2: note: title \"News, Views\"\n"
            "DATA6:3: note: extra text \"an extra text\"\n"
            "DATA6:4: note: page count 2.9 as stored: 2 pages show\n");
  EXPECT_EQ(outcome.status, 0);
}

TEST_F(NewsletterCheckTest, TheSummarySaysWhichPageFails) {
  // 31 lines fill pages 1 and 2 and leave a single line for page 3, which needs 15.
  folder.write("N", headerOf("Ann", "Title", "3") + numberedLines(1, 31));
  VorqCheck::Outcome outcome = runCheck({"N"});
  // Only this note is looked for, as the output holds other lines besides it.
  EXPECT_NE(outcome.out.find("N:4: note: page count 3 as stored: 2 pages show, then page 3 fails\n"), std::string::npos)
      << outcome.out;
}

TEST_F(NewsletterCheckTest, TheDemoNewslettersAreClean) {
  for (const char* name : {"DATA5", "DATA6", "DATA7"}) {
    SCOPED_TRACE(name);
    // The demo's newsletters are checked where they stand; no copy is made in `folder`.
    std::string path = (std::filesystem::path(VORQ_DEMO_DIR) / name).string();
    VorqCheck::Outcome outcome = runCheck({"--strict", path});
    EXPECT_EQ(findingLines(outcome.out), std::vector<std::string>{}) << outcome.out;
    EXPECT_EQ(outcome.status, 0);
  }
}

TEST_F(NewsletterCheckTest, SeveralFilesReportInTurnAndTheWorstStatusWins) {
  folder.write("GOOD", ok + numberedLines(1, 15));
  folder.write("BAD", "Ann\r\n");
  // MISSING stands between the two others to show that a file that cannot be read does not stop
  // the run: BAD after it is still reported.
  VorqCheck::Outcome outcome = runCheck({"GOOD", "MISSING", "BAD"});
  // The 2 for the missing file outranks the 1 that BAD gives, although BAD comes last.
  EXPECT_EQ(outcome.status, 2) << "a file that cannot be read at all";
  // The missing file is told on err, while findings about a newsletter's text go to out. err is
  // compared whole, so nothing about BAD may stand there.
  EXPECT_EQ(outcome.err, "vorq-check: MISSING: no such file\n");
  EXPECT_NE(outcome.out.find("GOOD:4: note:"), std::string::npos);
  EXPECT_NE(outcome.out.find("BAD:1: error: error 62"), std::string::npos);
  // The same two files without MISSING give 1, which shows that the 2 came from it alone.
  EXPECT_EQ(runCheck({"GOOD", "BAD"}).status, 1);
}

}  // namespace
