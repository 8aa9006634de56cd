// The art checker: screen art recognised by name and by content, what it
// draws, where it scrolls, what the program's texts cover and the sequences
// the console does not take; and art refused where a newsletter is needed.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "CheckFixture.h"
#include "check/ArtCheck.h"
#include "check/CheckError.h"

namespace {

// Art that clears and homes first draws the same from wherever it is typed.
const std::string clear = "\x1b[0m\x1b[2J";

/// `n` rows of text, each ended by CR LF, typed from wherever the cursor stands.
std::string rowsOf(int n) {
  std::string rows;
  // Each row ends in one line feed, so `n` fixes how far the cursor travels. From (1, 1), 24 rows
  // end on row 25 without scrolling, and the 25th line feed scrolls once. From (24, 1) the first
  // line feed only reaches row 25, so 24 rows scroll 23 times and 25 rows scroll 24 times, the
  // counts the DATA0 cases expect.
  for (int i = 0; i < n; ++i) rows += "row\r\n";
  return rows;
}

// One piece of art and the exact report it must give. The file name is part of the input: DATA0 is
// also held against the menu's texts and DATA3 against the page's, while ART has no such role and
// is judged on its bytes alone.
struct Case {
  const char* name;
  const char* file;  // the name it is checked under
  std::string art;
  // Compared whole and in order, so an extra, missing or moved finding fails the case. An empty
  // list also means that the strict run must succeed.
  std::vector<std::string> findings;  // every printed line but the notes
};

const std::vector<Case> cases = {
    {"clean art", "DATA0", clear + "\x1b[1;1H\x1b[1;34mVoRQ\x1b[0m", {}},
    {"the cell at (25, 80) with wrap on",
     "ART",
     clear + "\x1b[25;80H#",
     {"ART:1: warning: the screen scrolls up 1 row in all while the art is typed: its top rows are lost",
      "ART:1:17: warning: writes the cell at (25, 80) with line wrap on: the console moves to the next row at once, "
      "so the screen scrolls up 1 row; leave the cell alone, or turn wrap off (ESC[?7l) before it"}},
    {"the cell at (25, 80) with wrap off is no scroll", "ART", clear + "\x1b[?7l\x1b[25;80H#\x1b[?7h", {}},
    {"a tab that reaches (25, 80)",
     "ART",
     clear + "\x1b[25;75Hx\t",
     {"ART:1: warning: the screen scrolls up 1 row in all while the art is typed: its top rows are lost",
      "ART:1:18: warning: writes the cell at (25, 80) with line wrap on: the console moves to the next row at once, "
      "so the screen scrolls up 1 row; leave the cell alone, or turn wrap off (ESC[?7l) before it"}},
    {"line feeds on row 25",
     "DATA3",
     clear + "\x1b[25;1Ha\r\nb\r\n",
     {"DATA3:1: warning: the screen scrolls up 2 rows in all while the art is typed: its top rows are lost, and the "
      "page's texts stand that much lower on it",
      "DATA3:1:18: warning: a line feed on row 25 scrolls the screen up 1 row (2 times)"}},
    {"sequences the console does not take",
     "ART",
     clear + "\x1b[?25l\x1b[38;5;196mx\x1b[6n\x1b[6n\x1b[0m",
     {"ART:1:9: warning: \"ESC[?25l\" is not taken: of the modes the console knows only line wrap (7)",
      "ART:1:15: warning: \"ESC[38;5;196m\" has codes the console does not take, 38 and 196: it takes only 0, 1, 5, 7, "
      "8, 30 to 37 and 40 to 47, so the numbers of a 256-colour or RGB colour (38, 48) are taken as codes of their "
      "own (5 is blink, 0 a reset)",
      "ART:1:27: warning: \"ESC[6n\" is not taken: the console takes only the sequences ending in H, f, A, B, C, D, "
      "s, u, J, K, h, l and m, and swallows the rest (2 times)"}},
    {"sequences that do more or less than they say",
     "ART",
     clear + "\x1b[30;1H\x1b[1;99Hx\x1b[0J\x1b[2K",
     {"ART:1:9: warning: \"ESC[30;1H\" is ignored: row 30 is past the screen's 25",
      "ART:1:16: warning: \"ESC[1;99H\" puts the cursor in column 80: column 99 is past the screen's 80",
      "ART:1:24: warning: \"ESC[0J\" clears the whole screen and goes to (1, 1): the console does that for every J, "
      "whatever part its parameter names",
      "ART:1:28: warning: \"ESC[2K\" clears from the cursor to the end of the row: the console does that for every K, "
      "whatever part its parameter names"}},
    {"escapes that are no sequence",
     "ART",
     clear + "\x1bMx\x1b[1;2\r\n\x1b[1 q\x1b[",
     {"ART:1:9: warning: \"ESCM\" is dropped to its second byte: an escape not followed by \"[\" is no sequence, and "
      "the byte after it is taken as usual",
      "ART:1:12: warning: \"ESC[1;2\" is cut off by byte 13 and dropped, and byte 13 is taken as usual",
      "ART:2:1: warning: \"ESC[1 q\" is not taken: the console knows no sequence with intermediate or private bytes, "
      "and swallows it whole",
      "ART:2:6: warning: \"ESC[\" is not finished where the typing ends, and is dropped"}},
    {"a bell",
     "ART",
     clear + "a\a\a",
     {"ART:1:10: warning: a bell (byte 7) sounds a tone each time the art is typed (2 times)"}},
    {"UTF-8 art",
     "ART",
     clear + "\x1b[1;1H\xE2\x96\x88\xE2\x96\x88",
     {"ART:1:15: warning: the art looks like UTF-8 text: the console types it byte for byte as code page 437, so each "
      "character beyond ASCII shows as two or three glyphs; save it as code page 437"}},
    {"nothing but sequences", "ART", clear, {"ART:1: warning: the art writes no glyph at all"}},
    {"a title screen that does not place itself draws elsewhere",
     "DATA0",
     "\x1b[0mVoRQ\r\n",
     {"DATA0:1: warning: the art draws from wherever the cursor stands (it does not begin with ESC[2J or ESC[H), and "
      "the menu types it there: from (11, 1) after key 6 and from (24, 1) after a newsletter's last page, where it "
      "draws elsewhere"}},
    {"a title screen of 24 rows scrolls from (24, 1), though it ends the same",
     "DATA0",
     "\x1b[0m" + rowsOf(24),
     {"DATA0:1: warning: the art draws from wherever the cursor stands (it does not begin with ESC[2J or ESC[H), and "
      "the menu types it there: from (11, 1) after key 6 and from (24, 1) after a newsletter's last page, where it "
      "scrolls up 23 rows"}},
    {"a title screen of 25 rows",
     "DATA0",
     "\x1b[0m" + rowsOf(25),
     {"DATA0:1: warning: the screen scrolls up 1 row in all while the art is typed: its top rows are lost, and the "
      "menu's texts stand that much lower on it",
      "DATA0:1: warning: the art draws from wherever the cursor stands (it does not begin with ESC[2J or ESC[H), and "
      "the menu types it there: from (11, 1) after key 6 and from (24, 1) after a newsletter's last page, where it "
      "scrolls up 24 rows",
      "DATA0:25:5: warning: a line feed on row 25 scrolls the screen up 1 row"}},
    {"the menu's texts over the art",
     "DATA0",
     clear + "\x1b[12;50H\x1b[44m          \x1b[0m\x1b[2;70H##",
     {"DATA0:1: warning: the menu's \"Release No. 1\" at (2, 59) to (2, 71) covers what the art shows in row 2, "
      "columns 70 to 71",
      "DATA0:1: warning: the menu's \"Words of the President\" at (12, 56) to (12, 77) covers what the art shows in "
      "row 12, columns 56 to 59"}},
    {"the page's texts and blanks over the frame",
     "DATA3",
     clear + "\x1b[17;3H**\x1b[18;70H****\x1b[23;30H######\x1b[2;60H=",
     {"DATA3:1: warning: the page viewer's black blanks at (17, 1) to (17, 26) hide what the art shows in row 17, "
      "columns 3 to 4",
      "DATA3:1: warning: the page viewer's black blanks at (18, 56) to (18, 73) hide what the art shows in row 18, "
      "columns 70 to 73",
      "DATA3:1: warning: the page's prompt \"Press [ENTER] When Ready\" at (23, 10) to (23, 33) covers what the art "
      "shows in row 23, columns 30 to 33"}},
};

class ArtCheckTest : public ::testing::Test {
 protected:
  // Tests write a file here and then hand the same bare name to the checker, so they rely on this
  // folder being the current one. GoogleTest builds a new fixture for each test, so files last
  // only from case to case within one test.
  TempFolder folder;
};

TEST_F(ArtCheckTest, EachProblemGivesItsLines) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Several cases share a name such as ART, so each write has to replace the art of the case
    // before.
    folder.write(c.file, c.art);
    VorqCheck::Outcome plain = runCheck({c.file});
    // The notes are left out of the comparison, so a change in their wording does not break this
    // table. The full output is printed on a mismatch to show them.
    EXPECT_EQ(findingLines(plain.out), c.findings) << plain.out;
    // The program never fails on art: what it finds are warnings.
    EXPECT_EQ(plain.status, 0);
    EXPECT_EQ(plain.err, "");
    // The second run sees the same file, and only the option differs: a single warning turns
    // status 0 into 1, while art without findings still gives 0.
    EXPECT_EQ(runCheck({"--strict", c.file}).status, c.findings.empty() ? 0 : 1);
  }
}

TEST_F(ArtCheckTest, ArtIsKnownByItsNameOrItsContent) {
  struct Known {
    const char* name;
    std::string bytes;
    // Empty when the file is not to be treated as art at all, which differs from `other`: art with
    // no place of its own in the program.
    std::optional<ArtRole> role;
  };
  // The inner parentheses make the first addition one with a std::string; two bare literals cannot
  // be added. The record is 7 + 121 = 128 bytes long, after the byte 26 that ends the art.
  const std::string sauce = "\x1a" + ("SAUCE00" + std::string(121, ' '));
  // The rows pin which clue wins. DATA0 and DATA3 are art by name even when the bytes are plain
  // text, with letter case and leading folders ignored. Under a free name such as title.ans, an
  // escape sequence at the start or a SAUCE record at the end is enough. DATA5 is a newsletter's
  // name, so it outweighs an escape in the content.
  const Known known[] = {
      {"DATA0", "plain text", ArtRole::titleScreen},
      {"data3", "plain text", ArtRole::pageFrame},
      {"issue/DATA3", "plain text", ArtRole::pageFrame},
      {"title.ans", "\x1b[0mart\r\n", ArtRole::other},
      {"title.ans", "art" + sauce, ArtRole::other},
      {"DATA5", "\x1b[0mart\r\n", std::nullopt},
      {"NEWS", headerOf("Ann", "T", "1"), std::nullopt},
      // An escape sequence further down is a newsletter's own (it shows as glyphs).
      {"NEWS", headerOf("Ann", "T", "1") + "\x1b[1m\r\n", std::nullopt},
  };
  for (const Known& k : known) {
    SCOPED_TRACE(std::string(k.name) + ": " + k.bytes.substr(0, 12));
    // Name and bytes are passed directly and no file is written, so "issue/DATA3" needs no such
    // folder.
    EXPECT_EQ(ArtCheck::recognise(k.name, k.bytes), k.role);
  }
}

TEST_F(ArtCheckTest, ArtUnderANewsletterNameIsReadAsTheProgramReadsIt) {
  folder.write("DATA6", "\x1b[0mart\r\n");
  VorqCheck::Outcome outcome = runCheck({"DATA6"});
  // The hint must come first, ahead of the newsletter errors it explains. `at` throws on an empty
  // list, so a missing finding fails the test instead of reading past the end.
  EXPECT_EQ(findingLines(outcome.out).at(0),
            "DATA6:1: warning: this looks like screen art (escape sequences, or a SAUCE record), but the program reads "
            "DATA6 as a newsletter; the title screen is DATA0 and the page frame DATA3");
  EXPECT_NE(outcome.out.find("DATA6:1: error: error 62"), std::string::npos) << outcome.out;
  // Status 1 comes without --strict here, because reading the art as a newsletter gives an error
  // and not just a warning.
  EXPECT_EQ(outcome.status, 1);
}

TEST_F(ArtCheckTest, ThePreviewAndTheConverterRefuseArtWithAPointer) {
  struct Refused {
    std::vector<std::string> arguments;
    const char* message;
  };
  folder.write("DATA0", "\x1b[2Jtitle");
  folder.write("DATA3", "\x1b[2Jframe");
  folder.write("logo.ans", "\x1b[2Jlogo");
  // One row for each role, as each has its own advice: DATA0 and DATA3 are known by name, logo.ans
  // by the escape it begins with. The file is the second argument in each row, which the failure
  // message below relies on.
  const Refused refused[] = {
      {{"--preview", "DATA0"},
       "DATA0: is the title screen: vorq-check --menu shows it under the menu; --preview shows a newsletter's page in "
       "the frame DATA3"},
      {{"--preview", "DATA3"},
       "DATA3: is the page frame: vorq-check --preview NEWSLETTER shows it under a page; --preview shows a "
       "newsletter's page in the frame DATA3"},
      {{"--fix", "logo.ans", "OUT"},
       "logo.ans: is screen art: vorq-check FILE checks it, and as DATA0 vorq-check --menu shows it; --fix converts "
       "newsletters, and art is typed byte for byte as it is"},
  };
  for (const Refused& r : refused) {
    try {
      runCheck(r.arguments);
      // Reached only when runCheck returns normally. Without it a command that accepted the art
      // would pass unnoticed, since the message is compared only in the handler.
      ADD_FAILURE() << "no refusal for " << r.arguments[1];
    } catch (const CheckError& error) {
      EXPECT_STREQ(error.what(), r.message);
    }
  }
  // Only the --fix row names an output file. The refusal has to come before that file is created,
  // so that no empty or partial OUT is left behind.
  EXPECT_FALSE(std::filesystem::exists("OUT"));
}

TEST_F(ArtCheckTest, TheDemoArtIsClean) {
  for (const char* name : {"DATA0", "DATA3"}) {
    SCOPED_TRACE(name);
    // The demo files are checked where they lie, under a full path; their roles are still found,
    // because only the last part of the path counts.
    std::string path = (std::filesystem::path(VORQ_DEMO_DIR) / name).string();
    VorqCheck::Outcome outcome = runCheck({"--strict", path});
    EXPECT_EQ(findingLines(outcome.out), std::vector<std::string>{}) << outcome.out;
    // An empty list of findings could also come from a run that examined nothing. The summary note
    // shows that the art was really read, and it is sought in the raw output because findingLines
    // drops notes.
    EXPECT_NE(outcome.out.find(": note: the "), std::string::npos) << "the summary of what it draws";
    EXPECT_EQ(outcome.status, 0);
  }
}

TEST_F(ArtCheckTest, TheSummarySaysWhatTheArtDrawsAndLeaves) {
  // Two blue blanks at (5, 1) and (5, 2) and "ab" at (9, 1) and (9, 2) make the 4 cells that show;
  // a blank counts because of its background. Blue behind the default colour 7 is 1 * 16 + 7 = 23,
  // the attribute left at the end. `clear` and the sequences and text after it take 34 bytes,
  // which puts byte 26 at column 35.
  folder.write("DATA3", clear + "\x1b[5;1H\x1b[44m  \x1b[9;1Hab\x1b[?7l\x1a" + "SAUCE00" + std::string(121, ' '));
  VorqCheck::Outcome outcome = runCheck({"DATA3"});
  // The whole output is compared, so this test pins the wording and order of the notes and also
  // shows that this art gives no warning.
  EXPECT_EQ(outcome.out,
            "DATA3:1: note: the page frame, typed from (1, 1) on a cleared screen before every page: 4 cells show, in "
            "rows 5 to 9\n"
            "DATA3:1: note: the title, the author and the page lines cover what the frame shows as far as they reach: "
            "3 cells in row 5 column 2 and row 9 columns 1 to 2\n"
            "DATA3:1: note: the art leaves the console's colour at attribute 23, not 7 (no ESC[0m at its end): the "
            "next art typed begins in it\n"
            "DATA3:1: note: the art leaves line wrap off: the next art typed begins with it off\n"
            "DATA3:1:35: note: byte 26 ends what the interpreter types; the SAUCE record after it is not shown\n");
}

}  // namespace
