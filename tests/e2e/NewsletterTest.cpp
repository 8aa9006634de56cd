// Newsletters read for real in a pseudo-terminal: two pages over a frame of
// marker rows, then the menu again; a missing newsletter and one a line short.
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ExpectedScreen.h"
#include "PtySession.h"

namespace {

// A plain title without a line end: typed at (1, 1) at the start and at
// (24, 1) where the last page leaves the cursor.
const std::string title = "plain test title";

// Row r of the frame is 80 copies of the letter 'A' + r - 1, rows 1 to 24,
// with no line ends: every cell a page does not write keeps its row's letter,
// so a shifted, scrolled or missing frame shows at once.
constexpr int frameRows = 24;
char frameLetter(int row) { return static_cast<char>('A' + row - 1); }
std::string frame() {
  std::string bytes;
  for (int r = 1; r <= frameRows; ++r) bytes += std::string(PtySession::columns, frameLetter(r));
  return bytes;
}

const std::string author = "Ada Tester";
const std::string newsTitle = "Tests, Vol. 1";  // quoted in the file for its comma
const std::string header = author + "\r\n\"" + newsTitle + "\"\r\nnever shown\r\n2\r\n";

// `text` repeated up to `length` bytes.
std::string sized(std::string_view text, std::size_t length) {
  std::string out;
  while (out.size() < length) out += text;
  out.resize(length);
  return out;
}

using PageLines = std::array<std::string, 15>;

struct PageCase {
  PageLines lines;
  int clearColour;  // what clearScreen leaves in every cell: the colour set last
  const char* key;  // the key that turns the page
};

const std::vector<PageCase> pages = {
    {{"first page, line one", "line two", "line three is a little longer than the others", "line four", "line five",
      "line six",
      "",  // an empty line leaves its row as the frame drew it
      "line eight", "line nine", "line ten", "line eleven", "line twelve",
      "thirteen",  // row 17 stays black from column 9 to 26
      "l 14",      // row 18 stays black from 5 to 26 and from 56 to 73
      "line fifteen ends the first page"},
     4,  // the menu's key echo
     "x"},
    {{sized("second page, line one fits its row; ", 78), sized("line two, the widest that fits; ", 79), "3", "4", "5",
      "6", "7", "8", "9", "10", "11", "12", sized("thirteen covers the black; ", 30),  // all of row 17's black cells
      sized("fourteen ends in the right-hand stretch; ", 60),                          // leaves 61 to 73 black
      "the last line of the last page"},
     14,  // the prompt's highlight on the page before
     "\r"}};

std::string body(std::size_t pageCount) {
  std::string bytes;
  for (std::size_t p = 0; p < pageCount; ++p)
    for (const std::string& line : pages[p].lines) bytes += line + "\r\n";
  return bytes;
}

/// A page as the viewer draws it over the marker frame, with or without its
/// lines and prompt.
ExpectedScreen pageScreen(int clearColour, const PageLines* lines) {
  ExpectedScreen screen(ShownCell{' ', clearColour, 0, false});
  for (int r = 1; r <= frameRows; ++r) screen.put({r, 1, std::string(PtySession::columns, frameLetter(r)), 7});
  screen.put({2, 52, newsTitle, 8});
  screen.put({4, 52, "Written by " + author, 8});
  screen.put({17, 1, std::string(26, ' '), 0});
  screen.put({18, 1, std::string(26, ' '), 0});
  screen.put({18, 56, std::string(18, ' '), 0});
  if (lines) {
    for (std::size_t k = 0; k < lines->size(); ++k)
      screen.put({5 + static_cast<int>(k), k == 0 ? 2 : 1, (*lines)[k], 11});
    screen.put({23, 10, "Press [ENTER] When Ready", 9});
    screen.put({23, 17, "ENTER", 14});
  }
  return screen;
}

class NewsletterTest : public ::testing::Test {
 protected:
  PtySession session;

  void startAndChoose(const char* key) {
    session.captureStderr();  // the words after a report are another test's
    session.writeFile("DATA0", title);
    session.writeFile("DATA3", frame());
    session.start();
    ASSERT_TRUE(session.waitFor([&] { return menuDrawn(session); })) << session.dump();
    session.send(key);
  }
};

TEST_F(NewsletterTest, TwoPagesOverTheFrameThenTheMenuWithItsOwnTexts) {
  session.writeFile("DATA5", header + body(2) + "lines after the last page are never read\r\n");
  ASSERT_NO_FATAL_FAILURE(startAndChoose("1"));

  for (std::size_t p = 0; p < pages.size(); ++p) {
    SCOPED_TRACE("page " + std::to_string(p + 1));
    const int page = static_cast<int>(p) + 1;
    // A page turn sends only what differs from the page before, so the page
    // is known by its whole screen.
    ASSERT_TRUE(session.waitFor([&] {
      return session.cell(23, 21) == ShownCell{'R', 14, 0, false} &&
             showsScreen(session, pageScreen(pages[p].clearColour, &pages[p].lines));
    })) << "page "
        << page << "\n"
        << session.dump();
    EXPECT_FALSE(session.cursorVisible()) << "the cursor shows while the page waits for its key";
    session.send(pages[p].key);
  }

  ASSERT_TRUE(session.waitFor([&] { return menuDrawn(session); })) << session.dump();
  // The menu is drawn over the last page without clearing it, the title typed
  // where the prompt left the cursor.
  ExpectedScreen menu = pageScreen(pages.back().clearColour, &pages.back().lines);
  menu.put({24, 1, title, 7});
  EXPECT_TRUE(showsScreen(session, menu.putMenu()));

  session.send("7");
  EXPECT_EQ(session.waitExit(), 0) << session.dump();
}

TEST_F(NewsletterTest, AMissingNewsletterIsErrorFiftyThreeOverTheMenu) {
  ASSERT_NO_FATAL_FAILURE(startAndChoose("1"));
  EXPECT_EQ(session.waitExit(), 1) << session.dump();

  // The echo's line end leaves the cursor at (11, 1); the report's own line
  // end puts it on row 12.
  std::optional<std::string> report = reportOn(session, 12, 53);
  ASSERT_TRUE(report) << session.dump();
  ExpectedScreen expected(ShownCell{' ', 7, 0, false});
  expected.put({1, 1, title, 7});
  expected.putMenu().put({10, 65, "1", 4});
  expected.put({12, 1, *report, 7});
  EXPECT_TRUE(showsScreen(session, expected));
}

TEST_F(NewsletterTest, ANewsletterOneLineShortIsErrorSixtyTwoOnRowTwentyOfItsLastPage) {
  std::string lines = body(2);
  lines.erase(lines.rfind(pages[1].lines.back()));  // the last line and its line end
  session.writeFile("DATA5", header + lines);
  ASSERT_NO_FATAL_FAILURE(startAndChoose("1"));

  ASSERT_TRUE(session.waitFor([&] { return pagesShown(session) == 1; })) << session.dump();
  session.send(pages[0].key);
  EXPECT_EQ(session.waitExit(), 1) << session.dump();

  // The second page has its frame, title, author and black cells, none of
  // its lines, no prompt, and the report below where the black cells left
  // the cursor.
  std::optional<std::string> report = reportOn(session, 20, 62);
  ASSERT_TRUE(report) << session.dump();
  ExpectedScreen expected = pageScreen(pages[1].clearColour, nullptr);
  expected.put({20, 1, *report, 7});
  EXPECT_TRUE(showsScreen(session, expected));
  EXPECT_EQ(pagesShown(session), 1);
}

}  // namespace
