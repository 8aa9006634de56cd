// The main menu's drawing over the typed title, its key loop and the farewell.
#include "menu/MainMenu.h"

#include <gtest/gtest.h>

#include "support/ServiceBundle.h"
#include "support/TempFolder.h"
#include "support/WaitWatch.h"
#include "system/ServiceError.h"

namespace {

struct MenuFixture {
  explicit MenuFixture(Position start = {1, 1})
      : bundle(keys, delay, {start, {}, {"COMSPEC=" + folder.writeInterpreter()}}) {
    folder.write("DATA0", "TITLE");
  }
  TempFolder folder;
  ScriptedKeys keys;
  NoDelay delay;
  ServiceBundle bundle;
  TextScreen& screen = bundle.screen;
  FileTable& files = bundle.files;
  MainMenu menu{bundle.services};
};

struct Text {
  Position at;
  unsigned char attr;
  std::string text;
};

void expectTexts(const Grid& grid, std::initializer_list<Text> texts) {
  for (const Text& t : texts) {
    int last = t.at.column + static_cast<int>(t.text.size()) - 1;
    EXPECT_EQ(rowText(grid, t.at.row, t.at.column, last), t.text);
    for (int c = t.at.column; c <= last; ++c) EXPECT_EQ(grid.at(t.at.row, c).attr, t.attr) << t.text << " col " << c;
  }
}

TEST(MainMenu, WritesItsTextsOverTheTitleTypedAtTheCursor) {
  MenuFixture f({20, 7});
  f.keys.type("1");
  EXPECT_EQ(f.menu.enter(), '1');
  const Grid& g = f.screen.grid();
  EXPECT_EQ(rowText(g, 20, 7, 11), "TITLE") << "typed where the cursor stood, nothing cleared";
  expectTexts(g, {{{2, 59}, 8, "Release No. 1"},
                  {{4, 66}, 8, "10/10/91"},
                  {{12, 56}, 9, "Words of the President"},
                  {{13, 56}, 9, "WareZ Update"},
                  {{14, 56}, 9, "Local R0d3nt Update"},
                  {{15, 56}, 9, "[VoRQ] Application Forms"},
                  {{10, 52}, 12, "Your Choice ["},
                  {{10, 66}, 12, "]"},
                  {{10, 65}, 4, "1"}});
  EXPECT_EQ(f.screen.cursor(), (Position{11, 1}));
}

TEST(MainMenu, IgnoresKeysAbove7AndEchoesTheRest) {
  struct Case {
    std::string keys;
    unsigned char returned;
    unsigned char shownAt65;
    Position cursorAfter;
  };
  const Case cases[] = {
      {"89qQ\xff"
       "7",
       '7',
       '7',
       {11, 1}},
      {"0", '0', '0', {11, 1}},
      {" ", ' ', ' ', {11, 1}},
      {"\x1b", 27, 27, {11, 1}},
      {std::string(1, '\0'), 0, 0, {11, 1}},
      {"\r", 13, '_', {12, 1}},  // Enter moves on and shows nothing
      {"6", '6', '6', {11, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    MenuFixture f;
    f.keys.type(c.keys);
    EXPECT_EQ(f.menu.enter(), c.returned);
    EXPECT_EQ(f.keys.left(), 0u);
    EXPECT_EQ(f.screen.grid().at(10, 65).ch, c.shownAt65);
    EXPECT_EQ(f.screen.cursor(), c.cursorAfter);
  }
}

TEST(MainMenu, ATabEchoBlanksToTheNextStop) {
  MenuFixture f;
  f.keys.type("\t");
  f.menu.enter();
  EXPECT_EQ(rowText(f.screen.grid(), 10, 65, 72), std::string(8, ' '));
  EXPECT_EQ(f.screen.grid().at(10, 72).attr, 4);
}

TEST(MainMenu, ClosesEveryFileAtEntry) {
  MenuFixture f;
  f.files.openFile(1, "OUT", FileMode::output);
  f.files.openFile(5, "DATA0", FileMode::input);
  f.keys.type("6");
  f.menu.enter();
  // Both numbers are free again.
  EXPECT_NO_THROW(f.files.openFile(1, "OUT", FileMode::output));
  EXPECT_NO_THROW(f.files.openFile(5, "DATA0", FileMode::input));
}

TEST(MainMenu, FarewellLeavesOnlyTheBannerOnRow14) {
  MenuFixture f;
  f.keys.type("7");
  f.menu.enter();
  f.menu.farewell();
  const std::string banner = std::string(25, '\xC4') + "[ VoRQ NewsLetter ]" + std::string(36, '\xC4');
  ASSERT_EQ(banner.size(), 80u);
  for (int r = 1; r <= screenRows; ++r) {
    EXPECT_EQ(rowText(f.screen.grid(), r), r == 14 ? banner : std::string(80, ' ')) << r;
    for (int c = 1; c <= screenColumns; ++c) ASSERT_EQ(f.screen.grid().at(r, c).attr, 4);
  }
  EXPECT_EQ(f.screen.cursor(), (Position{16, 1}));
  // Shown at once: the program ends without another wait.
  EXPECT_EQ(f.bundle.display.last, f.screen.grid());
  EXPECT_EQ(f.bundle.display.lastCursor, (Position{16, 1}));
}

// The echo of key 6 is on the screen before the interpreter types the title of
// the next entry. An interpreter that is done at once is not painted on its
// own: each entry's title and texts come in one paint, before its key wait
// (a slow one would add paints with the interpreter's cursor shown).
TEST(MainMenu, ShowsTheEchoWhileTheTitleIsTypedAndPaintsOncePerKeyWait) {
  TempFolder folder;
  folder.write("DATA0", "TITLE");
  WaitWatch watch;
  WatchedKeys keys{watch};
  keys.type("61");
  NoDelay delay;
  ServiceBundle bundle{keys, delay, {{1, 1}, {}, {"COMSPEC=" + folder.writeInterpreter()}}};
  watch.watch(bundle.display, bundle.screen);
  MainMenu menu{bundle.services};
  NullDisplay& display = bundle.display;

  EXPECT_EQ(menu.enter(), '6');
  EXPECT_EQ(display.last.at(10, 65), (Cell{'6', 4})) << "the echo shows before the title is typed again";
  EXPECT_EQ(menu.enter(), '1');
  EXPECT_EQ(display.last.at(10, 65), (Cell{'1', 4}));

  ASSERT_EQ(watch.waits.size(), 2u);
  for (const WaitSeen& wait : watch.waits) {
    EXPECT_TRUE(wait.whole);
    ASSERT_GE(wait.paints.size(), 1u);
    EXPECT_FALSE(wait.paints.back().cursorVisible);
    EXPECT_EQ(wait.paints.back().cursor, (Position{10, 65}));
  }
  // The second entry: the echo's paint, then only paints of a slow interpreter
  // (its cursor shown), then the whole menu.
  const std::vector<NullDisplay::Paint>& second = watch.waits[1].paints;
  ASSERT_GE(second.size(), 2u);
  EXPECT_FALSE(second.front().cursorVisible);
  for (std::size_t k = 1; k + 1 < second.size(); ++k) EXPECT_TRUE(second[k].cursorVisible) << k;
}

TEST(MainMenu, WithoutComspecTheTitleFailsWithError5) {
  MenuFixture f;
  CommandShell bare(f.bundle.console, f.keys, {"PATH=/bin"});
  Services services{f.screen, f.bundle.lineInput, f.files, bare, f.delay};
  MainMenu menu(services);
  try {
    menu.enter();
    FAIL() << "no error";
  } catch (const ServiceError& e) {
    EXPECT_EQ(e.number, 5);
  }
}

}  // namespace
