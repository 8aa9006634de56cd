// The bundled demo run for real in a pseudo-terminal: the ANSI title screen
// under the menu, key 6 drawing the same screen again, and the three
// newsletters paged through over the ANSI page frame.
#include <gtest/gtest.h>

#include <charconv>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ExpectedScreen.h"
#include "PtySession.h"

namespace {

// Cells of demo/DATA0 that show its drawing took: the shaded ground and the
// block letters of the club's name in their SGR colours, the menu's box, the
// key digits beside the items (white on blue) and the entries of keys 5 to 7,
// which the program does not write.
const std::vector<ShownText> titleArt = {
    {1, 1, "\xB0\xB0\xB0", 1},   // the blue shading the letters stand on
    {2, 1, "\xDB\xDB\xDB", 15},  // the top of the V
    {3, 1, "\xDB\xDB\xDB", 11},
    {5, 2, "\xDB\xDB\xDB", 3},
    {8, 6, "\xDB", 9},           // the point of the V
    {1, 52, "\xC9\xCD\xCD", 9},  // the top of the release box
    {10, 15, "N e w s L e t t e r", 14},
    {12, 53, "1", 15, 1},
    {13, 53, "2", 15, 1},
    {14, 53, "3", 15, 1},
    {15, 53, "4", 15, 1},
    {16, 53, "5", 15, 1},
    {17, 53, "6", 15, 1},
    {18, 53, "7", 15, 1},
    {16, 56, "Council Roster", 9},
    {17, 56, "Redraw the Menu", 9},
    {18, 56, "Leave VoRQ", 9},
};

// Cells of demo/DATA3 that no page writes over: the masthead's letters, the
// bottom rule's label, the prompt's box and the signature.
const std::vector<ShownText> frameArt = {
    {1, 3, "\xDB", 15},
    {20, 52, "Members Only", 8},
    {22, 7, "\xDA\xC4", 9},
    {23, 7, "\xB3", 9},
    {23, 8, "\x10", 11},
    {24, 7, "\xC0\xC4", 9},
    {23, 48, "\xB0\xB1\xB2\xDB VoRQ NewsLetter \xDB\xB2\xB1\xB0", 8},
};

// The frame's rows that no page writes on (titles and lines all fit their rows).
constexpr int frameOnlyRows[] = {1, 3, 20, 21, 22, 24, 25};

/// A demo newsletter as its file has it: one header field to a line, then
/// the pages' lines.
struct Newsletter {
  std::string author;
  std::string title;
  int pageCount = 0;
  std::vector<std::string> lines;
};

Newsletter readNewsletter(const std::string& name) {
  std::ifstream in(std::filesystem::path(VORQ_DEMO_DIR) / name, std::ios::binary);
  std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < bytes.size();) {
    std::size_t end = bytes.find("\r\n", start);
    if (end == std::string::npos) end = bytes.size();
    lines.push_back(bytes.substr(start, end - start));
    start = end + 2;
  }
  Newsletter news;
  if (lines.size() < 4) return news;
  // A field with a comma is quoted in the file; the quotes are not shown.
  auto unquoted = [](const std::string& field) {
    return field.size() >= 2 && field.front() == '"' && field.back() == '"' ? field.substr(1, field.size() - 2) : field;
  };
  news.author = unquoted(lines[0]);
  news.title = unquoted(lines[1]);
  std::from_chars(lines[3].data(), lines[3].data() + lines[3].size(), news.pageCount);
  news.lines.assign(lines.begin() + 4, lines.end());
  return news;
}

class DemoTest : public ::testing::Test {
 protected:
  PtySession session;

  void startDemo() {
    session.copyDemoFiles();
    session.start();
    ASSERT_TRUE(session.waitFor([&] { return menuDrawn(session); })) << session.dump();
  }
};

TEST_F(DemoTest, StartsOnTheTitleScreenWithTheMenuOverIt) {
  ASSERT_NO_FATAL_FAILURE(startDemo());

  for (const ShownText& art : titleArt) EXPECT_TRUE(shows(session, art));
  for (const ShownText& text : menuTexts()) EXPECT_TRUE(shows(session, text));
  // The record after the art's byte 26 never shows.
  for (int r = 1; r <= PtySession::rows; ++r)
    EXPECT_EQ(session.rowText(r).find("SAUCE"), std::string::npos) << "row " << r << "\n" << session.dump();
}

TEST_F(DemoTest, SixDrawsTheSameScreenAgain) {
  ASSERT_NO_FATAL_FAILURE(startDemo());
  const ExpectedScreen before = ExpectedScreen::asShown(session);

  session.send("6");
  // The red 6 at (10, 65), then the marker again once the menu is redrawn.
  ASSERT_TRUE(session.waitFor([&] { return redrawnAfterSix(session); })) << session.dump();
  EXPECT_TRUE(hasShown(session, 10, 65, ShownCell{'6', 4, 0, false}));
  // The art clears the screen first, so its typing from (11, 1) lands as it
  // did from the start cursor: every cell, colours included, is as before.
  EXPECT_TRUE(showsScreen(session, before));
}

TEST_F(DemoTest, EachNewsletterPagesThroughToTheMenu) {
  struct Case {
    const char* key;
    const char* file;
  };
  const Case cases[] = {{"1", "DATA5"}, {"2", "DATA6"}, {"3", "DATA7"}};
  ASSERT_NO_FATAL_FAILURE(startDemo());

  std::optional<ExpectedScreen> firstFrame;  // the first page shown, for its frame-only rows
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("key ") + c.key + ", " + c.file);
    const Newsletter news = readNewsletter(c.file);
    ASSERT_GE(news.pageCount, 1);
    ASSERT_GE(news.lines.size(), static_cast<std::size_t>(news.pageCount) * 15) << "the file is short of lines";

    session.send(c.key);
    for (int page = 1; page <= news.pageCount; ++page) {
      SCOPED_TRACE("page " + std::to_string(page));
      // A page turn sends only what differs from the page before, so the page
      // is known by its lines.
      auto lineShown = [&](int k) {
        const std::string& line = news.lines[static_cast<std::size_t>((page - 1) * 15 + k - 1)];
        return shows(session, {4 + k, k == 1 ? 2 : 1, line, 11});
      };
      ASSERT_TRUE(session.waitFor([&] {
        if (session.cell(23, 21) != ShownCell{'R', 14, 0, false}) return false;
        for (int k = 1; k <= 15; ++k)
          if (!lineShown(k)) return false;
        return true;
      })) << session.dump();

      for (const ShownText& art : frameArt) EXPECT_TRUE(shows(session, art));
      if (!firstFrame) firstFrame = ExpectedScreen::asShown(session);
      for (int r : frameOnlyRows) {
        for (int col = 1; col <= PtySession::columns; ++col) {
          ASSERT_EQ(session.cell(r, col), firstFrame->at(r, col))
              << "the frame differs at (" << r << ", " << col << ")\n"
              << session.dump();
        }
      }
      EXPECT_TRUE(shows(session, {2, 52, news.title, 8}));
      EXPECT_TRUE(shows(session, {4, 52, "Written by " + news.author, 8}));
      for (int k = 1; k <= 15; ++k) {
        const std::string& line = news.lines[static_cast<std::size_t>((page - 1) * 15 + k - 1)];
        EXPECT_TRUE(shows(session, {4 + k, k == 1 ? 2 : 1, line, 11})) << "line " << k;
      }
      EXPECT_TRUE(shows(session, {23, 10, "Press [", 9}));
      EXPECT_TRUE(shows(session, {23, 17, "ENTER", 14}));
      EXPECT_TRUE(shows(session, {23, 22, "] When Ready", 9}));
      session.send("\r");
    }

    ASSERT_TRUE(session.waitFor([&] { return menuDrawn(session) && session.textAt(10, 52, 13) == "Your Choice ["; }))
        << session.dump();
    for (const ShownText& text : menuTexts()) EXPECT_TRUE(shows(session, text));
  }

  session.send("7");
  EXPECT_EQ(session.waitExit(), 0) << session.dump();
}

}  // namespace
