// The page viewer: the header and page count, each page's layout and colours,
// and the failures of short or missing newsletters.
#include "news/PageViewer.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "files/FileTable.h"
#include "support/ServiceBundle.h"
#include "support/TempFolder.h"
#include "support/WaitWatch.h"
#include "system/ServiceError.h"

namespace {

/// Keys that take a picture of the screen at every wait for a key.
class SnapshotKeys : public KeySource {
 public:
  Key nextKey() override {
    if (onKey) onKey();
    return Key{'\r', false};
  }
  std::function<void()> onKey;
};

/// A frame that fills rows 1 to 24 with '#' in the device's colour.
const std::string frame(24 * 80, '#');

std::string lines(int from, int count) {
  std::string text;
  for (int i = from; i < from + count; ++i) text += "line " + std::to_string(i) + "\r\n";
  return text;
}

struct ViewerFixture {
  ViewerFixture() {
    folder.write("DATA3", frame);
    keys.onKey = [this] { pages.push_back(screen.grid()); };
  }
  TempFolder folder;
  SnapshotKeys keys;
  NoDelay delay;
  ServiceBundle bundle{keys, delay, {{1, 1}, {}, {"COMSPEC=" + folder.writeInterpreter()}}};
  TextScreen& screen = bundle.screen;
  PageViewer viewer{bundle.services};
  std::vector<Grid> pages;  // the screen at each page's key wait

  int errorOf(unsigned char key) {
    try {
      viewer.show(key);
    } catch (const ServiceError& e) {
      return e.number;
    }
    return 0;
  }
};

TEST(PageViewer, ShowsPagesWhileThePageNumberIsNotAboveTheCount) {
  struct Case {
    const char* countLine;
    std::size_t pages;
  };
  const Case cases[] = {
      {"2.9", 2}, {"2", 2}, {"1", 1},   {"0", 0},   {"-1", 0},
      {"0.5", 0}, {"", 0},  {"two", 0}, {"&H2", 2}, {"3 pages", 2 /* the rest of the line is page 1 */}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.countLine);
    ViewerFixture f;
    std::string count = c.countLine;
    // "3 pages" has only two pages of data: its third page runs out.
    f.folder.write("DATA6", "Author\r\nTitle\r\nextra\r\n" + count + "\r\n" + lines(1, 30));
    int error = f.errorOf('2');
    EXPECT_EQ(error, count == "3 pages" ? 62 : 0);
    EXPECT_EQ(f.pages.size(), c.pages);
  }
}

TEST(PageViewer, TextAfterTheCountOnItsLineIsTheFirstLine) {
  ViewerFixture f;
  f.folder.write("DATA5", "A\r\nT\r\nX\r\n1 and more\r\n" + lines(2, 14));
  f.viewer.show('1');
  ASSERT_EQ(f.pages.size(), 1u);
  EXPECT_EQ(rowText(f.pages[0], 5, 2, 9), "and more");
  EXPECT_EQ(rowText(f.pages[0], 19, 1, 7), "line 15");
}

TEST(PageViewer, AnUnquotedCommaInTheTitleShiftsTheFields) {
  ViewerFixture f;
  f.folder.write("DATA7", "Author\r\nNews, Views\r\nsome text\r\n2\r\n" + lines(1, 30));
  f.viewer.show('3');
  EXPECT_TRUE(f.pages.empty()) << "the count is read from the third line";

  ViewerFixture quoted;
  quoted.folder.write("DATA7", "Author\r\n\"News, Views\"\r\nsome text\r\n1\r\n" + lines(1, 15));
  quoted.viewer.show('3');
  ASSERT_EQ(quoted.pages.size(), 1u);
  EXPECT_EQ(rowText(quoted.pages[0], 2, 52, 62), "News, Views");
}

TEST(PageViewer, DrawsEachPageOverItsFrame) {
  ViewerFixture f;
  std::string body = "first line\r\n" + lines(2, 11) + "13\r\n" + lines(14, 2) + lines(16, 15);
  f.folder.write("DATA5", "Sysop Sam\r\nThe Title\r\nextra\r\n2\r\n" + body);
  f.screen.setColour(4);  // left by the menu's echo
  f.viewer.show('1');
  ASSERT_EQ(f.pages.size(), 2u);
  const Grid& g = f.pages[0];

  struct Text {
    Position at;
    unsigned char attr;
    std::string text;
  };
  const Text texts[] = {
      {{2, 52}, 8, "The Title"},
      {{4, 52}, 8, "Written by Sysop Sam"},
      {{5, 2}, 11, "first line"},
      {{6, 1}, 11, "line 2"},
      {{16, 1}, 11, "line 12"},
      {{17, 1}, 11, "13"},
      {{17, 3}, 0, std::string(24, ' ')},  // the black cells after a short line 13
      {{18, 1}, 11, "line 14"},
      {{18, 8}, 0, std::string(19, ' ')},
      {{18, 56}, 0, std::string(18, ' ')},
      {{19, 1}, 11, "line 15"},
      {{23, 10}, 9, "Press ["},
      {{23, 17}, 14, "ENTER"},
      {{23, 22}, 9, "] When Ready"},
  };
  for (const Text& t : texts) {
    int last = t.at.column + static_cast<int>(t.text.size()) - 1;
    EXPECT_EQ(rowText(g, t.at.row, t.at.column, last), t.text) << t.text;
    for (int c = t.at.column; c <= last; ++c) EXPECT_EQ(g.at(t.at.row, c).attr, t.attr) << t.text << " col " << c;
  }
  // The frame stays around the texts; row 16 is not blanked; row 25 was
  // cleared in the colour the page began with.
  EXPECT_EQ(g.at(5, 1), (Cell{'#', 7}));
  EXPECT_EQ(rowText(g, 16, 56, 80), std::string(25, '#'));
  EXPECT_EQ(g.at(18, 74).ch, '#');
  EXPECT_EQ(g.at(25, 1), (Cell{' ', 4}));
  EXPECT_EQ(f.pages[1].at(25, 1), (Cell{' ', 14})) << "later pages clear in the prompt's last colour";
  EXPECT_EQ(rowText(f.pages[1], 5, 2, 8), "line 16");
  EXPECT_EQ(f.screen.cursor(), (Position{24, 1}));
}

// A page is painted once, whole, when it waits for its key: neither the cleared
// screen nor the frame typed by an interpreter that is done at once nor any
// text drawn in between is painted on its own (a slow interpreter adds paints
// with its cursor shown).
TEST(PageViewer, PaintsEachPageOnceAfterTheInterpreter) {
  TempFolder folder;
  folder.write("DATA3", frame);
  folder.write("DATA5", "Sam\r\nThe Title\r\nextra\r\n2\r\n" + lines(1, 30));
  WaitWatch watch;
  WatchedKeys keys{watch};
  keys.type("\r\r");
  NoDelay delay;
  ServiceBundle bundle{keys, delay, {{11, 1}, {}, {"COMSPEC=" + folder.writeInterpreter()}}};
  watch.watch(bundle.display, bundle.screen);
  PageViewer viewer{bundle.services};
  viewer.show('1');

  ASSERT_EQ(watch.waits.size(), 2u);
  for (const WaitSeen& wait : watch.waits) {
    EXPECT_TRUE(wait.whole);
    ASSERT_GE(wait.paints.size(), 1u);
    for (std::size_t k = 0; k + 1 < wait.paints.size(); ++k) EXPECT_TRUE(wait.paints[k].cursorVisible) << k;
    EXPECT_FALSE(wait.paints.back().cursorVisible);
    EXPECT_EQ(wait.paints.back().cursor, (Position{24, 1}));
  }
  EXPECT_EQ(rowText(bundle.display.last, 23, 10, 33), "Press [ENTER] When Ready");
}

TEST(PageViewer, LongTitlesAndAuthorsFollowTheFitRule) {
  struct Case {
    std::size_t titleLength;
    std::size_t authorLength;
    Position title;
    Position author;
  };
  const Case cases[] = {
      {29, 18, {2, 52}, {4, 63}},
      {30, 19, {3, 1}, {5, 1}},
  };
  for (const Case& c : cases) {
    ViewerFixture f;
    std::string title(c.titleLength, 'T');
    std::string author(c.authorLength, 'A');
    f.folder.write("DATA5", author + "\r\n" + title + "\r\nx\r\n1\r\n" + std::string(15 * 2, '\r'));
    f.viewer.show('1');
    ASSERT_EQ(f.pages.size(), 1u);
    EXPECT_EQ(f.pages[0].at(c.title.row, c.title.column), (Cell{'T', 8}));
    EXPECT_EQ(f.pages[0].at(c.author.row, c.author.column), (Cell{'A', 8}));
  }
}

TEST(PageViewer, FailsAsTheNewsletterRunsOut) {
  struct Case {
    const char* name;
    std::string file;  // empty: no file at all
    int error;
    std::size_t pagesShown;
    bool pageDrawn;  // the failing page's frame and title are on the screen
  };
  const Case cases[] = {
      {"missing file", "", 53, 0, false},
      {"header cut short", "Author\r\nTitle\r\n", 62, 0, false},
      {"count too large", "A\r\nT\r\nX\r\n1E39\r\n", 6, 0, false},
      {"one line short", "A\r\nT\r\nX\r\n2\r\n" + lines(1, 29), 62, 1, true},
      {"Ctrl-Z inside the body", "A\r\nT\r\nX\r\n1\r\n" + lines(1, 5) + "\x1a" + lines(6, 10), 62, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ViewerFixture f;
    if (!c.file.empty()) f.folder.write("DATA6", c.file);
    f.screen.locate(11, 1);
    EXPECT_EQ(f.errorOf('2'), c.error);
    EXPECT_EQ(f.pages.size(), c.pagesShown);
    if (c.pageDrawn) {
      EXPECT_EQ(f.screen.grid().at(2, 52).ch, 'T');
      EXPECT_EQ(f.screen.grid().at(5, 2).ch, '#') << "no line of the failing page is drawn";
      EXPECT_EQ(f.screen.cursor(), (Position{19, 1})) << "so the report starts at (20, 1)";
    } else {
      EXPECT_EQ(f.screen.cursor(), (Position{11, 1})) << "nothing cleared";
    }
  }
}

TEST(PageViewer, RecordsWhereEachPageTextWent) {
  ViewerFixture f;
  std::vector<PageRecord> records;
  f.keys.onKey = [&] { records.push_back(f.viewer.lastPage()); };
  const std::string head = "Ann\r\n" + std::string(30, 'T') + "\r\nx\r\n1\r\n";
  // Line 1 of 79 bytes ends at column 80 and pushes the rest down a row;
  // line 2 of 81 bytes takes two rows; line 3 holds a line feed.
  std::string body = std::string(79, 'a') + "\r\n" + std::string(81, 'b') + "\r\nc\nc\r\n" + lines(4, 12);
  f.folder.write("DATA5", head + body);
  f.viewer.show('1');
  ASSERT_EQ(records.size(), 1u);
  const PageRecord& page = records[0];

  EXPECT_EQ(page.title.placed, (Position{2, 52}));
  EXPECT_EQ(page.title.span.first, (Position{3, 1}));
  EXPECT_EQ(page.author.placed, (Position{4, 63}));
  EXPECT_EQ(page.author.span.last, (Position{4, 65}));
  EXPECT_EQ(page.linesRead, 15);
  EXPECT_EQ(page.lines[0].offset, head.size());
  EXPECT_EQ(page.lines[1].offset, head.size() + 81);
  EXPECT_EQ(page.lines[2].text, "c\nc");
  const long rows[15] = {2, 2, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  for (int k = 0; k < 15; ++k) EXPECT_EQ(page.lines[k].rows, rows[k]) << "line " << k + 1;
  EXPECT_EQ(page.lines[1].span.first, (Position{7, 1}));
  EXPECT_EQ(page.lines[1].span.last, (Position{8, 1}));
  // Three rows pushed down: line 15 ends on row 22, and nothing scrolls.
  EXPECT_EQ(page.lines[14].span.first, (Position{22, 1}));
  EXPECT_EQ(page.scrolls, 0);
}

TEST(PageViewer, RecordsTheScrollsOfAPageThatRunsOverRowTwentyFour) {
  ViewerFixture f;
  std::vector<PageRecord> records;
  f.keys.onKey = [&] { records.push_back(f.viewer.lastPage()); };
  // 765 bytes are cut at 255 into lines 2, 3 and 4 of 4 rows each; their
  // CR LF is line 5, empty.
  f.folder.write("DATA5", "A\r\nT\r\nx\r\n1\r\n" + lines(1, 1) + std::string(255 * 3, 'w') + "\r\n" + lines(5, 11));
  f.viewer.show('1');
  ASSERT_EQ(records.size(), 1u);
  const PageRecord& page = records[0];
  EXPECT_EQ(page.lines[1].rows, 4);
  EXPECT_EQ(page.lines[4].text, "");
  // 15 lines from row 5, three of them 4 rows high: rows 5 to 28, so the
  // last five line ends scroll the screen.
  EXPECT_EQ(page.scrolls, 5);
}

TEST(PageViewer, RecordsTheLinesReadWhenTheDataRunsOut) {
  ViewerFixture f;
  f.folder.write("DATA5", "A\r\nT\r\nx\r\n1\r\n" + lines(1, 6));
  EXPECT_EQ(f.errorOf('1'), 62);
  EXPECT_EQ(f.viewer.lastPage().linesRead, 6);
  EXPECT_EQ(f.viewer.lastPage().title.span.first, (Position{2, 52}));
}

TEST(NewsletterHeader, TellsWhereEachFieldBeganAndTheHeaderEnded) {
  TempFolder folder;
  // One field to a line but the last two, which share a line.
  folder.write("DATA5", "Ann\r\n\"A, B\"\r\nextra, 2 first line\r\n");
  FileTable files;
  files.openFile(5, "DATA5", FileMode::input);
  NewsletterHeader header = NewsletterHeader::read(files, 5);
  EXPECT_EQ(header.title, "A, B");
  EXPECT_EQ(header.pageCount, 2.0f);
  const std::array<std::size_t, 5> offsets = {0, 5, 13, 19, 22};
  EXPECT_EQ(header.offsets, offsets);
  EXPECT_EQ(files.readLine(5), "first line");
}

}  // namespace
