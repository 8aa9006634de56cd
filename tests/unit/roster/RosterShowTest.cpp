// Tests of the roster and its showing: a recording delay takes down what the
// display shows at every wait, over a screen that already holds the menu.
#include "roster/RosterShow.h"

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>
#include <vector>

#include "support/ServiceBundle.h"
#include "support/WaitWatch.h"

namespace {

struct FadeStep {
  int colour;
  long units;
};

constexpr std::array<FadeStep, 10> fadeTable{{
    {8, 150},
    {3, 450},
    {7, 450},
    {11, 450},
    {15, 750},
    {11, 450},
    {7, 450},
    {3, 450},
    {8, 150},
    {0, 450},
}};

/// What the display showed when a wait began.
struct Snapshot {
  long units;
  Grid shown;
  Position cursor;
  bool cursorVisible;
};

/// A Delay that returns at once and keeps the display's last frame per wait.
class RecordingDelay : public Delay {
 public:
  explicit RecordingDelay(const NullDisplay& display) : display_(display) {}
  void wait(long units) override { waits.push_back({units, display_.last, display_.lastCursor, display_.lastVisible}); }
  std::vector<Snapshot> waits;

 private:
  const NullDisplay& display_;
};

/// A full screen of varied cells standing in for the title screen and menu,
/// so that a scroll or a stray write shows as a changed cell.
Grid menuScreen() {
  Grid grid;
  for (int r = 1; r <= screenRows; ++r)
    for (int c = 1; c <= screenColumns; ++c)
      grid.at(r, c) =
          Cell{static_cast<std::uint8_t>('A' + (r * 7 + c) % 58), static_cast<std::uint8_t>(1 + (r + c * 3) % 15)};
  return grid;
}

/// The attributes of one row as hex digits, one per cell.
std::string rowAttributes(const Grid& grid, int row) {
  std::string digits;
  for (int c = 1; c <= screenColumns; ++c) digits += "0123456789ABCDEF"[grid.at(row, c).attr & 0x0F];
  return digits;
}

class RosterShowTest : public ::testing::Test {
 protected:
  ScriptedKeys keys{"5q"};  // typed ahead during the showing; the menu reads them later
  Grid menu = menuScreen();
  // The bundle only keeps a reference to the delay, which records its display.
  ServiceBundle bundle{keys, delay, {{10, 66}, menu, {}}};
  RecordingDelay delay{bundle.display};
  TextScreen& screen = bundle.screen;
  NullDisplay& display = bundle.display;
  RosterShow show{bundle.services};
};

TEST(RosterList, HeadingsAndRanksInTableOrder) {
  // The rank of each entry ("" for the protectors), or the heading itself.
  struct Expected {
    const char* heading;
    const char* rank;
  };
  const std::array<Expected, RosterList::size> table{{
      {"The Masters In Council", nullptr},
      {nullptr, "Demon Lord"},
      {nullptr, "Demon Prince"},
      {nullptr, "Demon Prince"},
      {"Officio Assassinorum", nullptr},
      {nullptr, "Death Master"},
      {nullptr, "Inquisitor"},
      {nullptr, "Inquisitor"},
      {nullptr, "Inquisitor"},
      {nullptr, "Inquisitor"},
      {nullptr, "Inquisitor"},
      {"Occulti Magestri", nullptr},
      {nullptr, "Emperator"},
      {nullptr, "Avatar"},
      {nullptr, "Avatar"},
      {"Protectors in Chambers", nullptr},
      {nullptr, ""},
      {nullptr, ""},
      {nullptr, ""},
      {nullptr, ""},
      {nullptr, ""},
  }};
  std::set<std::string> handles;
  for (std::size_t i = 0; i < table.size(); ++i) {
    SCOPED_TRACE("entry " + std::to_string(i + 1));
    std::string entry(RosterList::entries()[i]);
    EXPECT_LE(entry.size(), RosterList::maxEntryLength);
    if (table[i].heading) {
      EXPECT_EQ(entry, table[i].heading);
      continue;
    }
    std::string rank = table[i].rank;
    std::string handle = entry;
    if (!rank.empty()) {
      ASSERT_EQ(entry.substr(0, rank.size() + 1), rank + " ");
      handle = entry.substr(rank.size() + 1);
    }
    if (i + 1 == 10) {
      const std::string training = " (In Training)";
      ASSERT_GT(handle.size(), training.size());
      EXPECT_EQ(handle.substr(handle.size() - training.size()), training);
      handle.resize(handle.size() - training.size());
    }
    ASSERT_FALSE(handle.empty());
    EXPECT_NE(handle.front(), ' ');
    EXPECT_NE(handle.back(), ' ');
    EXPECT_TRUE(handles.insert(handle).second) << "handle used twice: " << handle;
  }
}

TEST(RosterList, ReadsInOrderFromWhereRewindPuts) {
  RosterList list;
  EXPECT_EQ(list.next(), "The Masters In Council");
  EXPECT_EQ(list.next(), RosterList::entries()[1]);
  list.rewind();
  for (std::string_view entry : RosterList::entries()) EXPECT_EQ(list.next(), entry);
  EXPECT_EQ(list.next(), RosterList::entries()[0]) << "after the last entry comes the first";
}

// Every one of the 210 steps, as the display shows it when its wait starts:
// the entry at (15, 10) in the step's colour, over whatever earlier entries
// left in row 15, the cursor at (16, 1) and the rest of the screen untouched.
TEST_F(RosterShowTest, ShowsEachEntryThroughTheTenFadeSteps) {
  show.run();
  ASSERT_EQ(delay.waits.size(), RosterList::size * fadeTable.size());

  Grid expected = menu;
  for (std::size_t i = 0; i < delay.waits.size(); ++i) {
    SCOPED_TRACE("step " + std::to_string(i + 1));
    std::string_view entry = RosterList::entries()[i / fadeTable.size()];
    const FadeStep& step = fadeTable[i % fadeTable.size()];
    for (std::size_t k = 0; k < entry.size(); ++k)
      expected.at(15, 10 + static_cast<int>(k)) =
          Cell{static_cast<std::uint8_t>(entry[k]), static_cast<std::uint8_t>(step.colour)};

    const Snapshot& seen = delay.waits[i];
    EXPECT_EQ(seen.units, step.units);
    EXPECT_EQ(rowText(seen.shown, 15), rowText(expected, 15));
    EXPECT_EQ(rowAttributes(seen.shown, 15), rowAttributes(expected, 15));
    EXPECT_EQ(seen.cursor, (Position{16, 1}));
    EXPECT_FALSE(seen.cursorVisible);
    ASSERT_TRUE(seen.shown == expected) << "a row other than 15 changed";
  }
  EXPECT_EQ(screen.cursor(), (Position{16, 1}));
  EXPECT_EQ(screen.attribute(), 0);
}

TEST_F(RosterShowTest, WaitsAddUpTo88200Units) {
  show.run();
  long total = 0;
  for (const Snapshot& s : delay.waits) total += s.units;
  EXPECT_EQ(total, 88200);
}

TEST_F(RosterShowTest, EveryShowingStartsFromTheFirstEntry) {
  show.run();
  show.run();
  const std::size_t steps = RosterList::size * fadeTable.size();
  ASSERT_EQ(delay.waits.size(), 2 * steps);
  EXPECT_EQ(rowText(delay.waits[steps].shown, 15, 10, 31), "The Masters In Council");
  for (std::size_t i = 0; i < steps; ++i) {
    SCOPED_TRACE("step " + std::to_string(i + 1));
    std::size_t length = RosterList::entries()[i / fadeTable.size()].size();
    int last = 10 + static_cast<int>(length) - 1;
    EXPECT_EQ(rowText(delay.waits[steps + i].shown, 15, 10, last), rowText(delay.waits[i].shown, 15, 10, last));
    EXPECT_EQ(delay.waits[steps + i].units, delay.waits[i].units);
  }
}

// "Thrash Daemon" after "Protectors in Chambers": the heading's last letters
// stay in their cells, black on black, while the handle shows in dark grey.
TEST_F(RosterShowTest, ShorterEntryLeavesTheLongerOnesTailBlack) {
  show.run();
  std::string longer(RosterList::entries()[15]);
  std::string shorter(RosterList::entries()[16]);
  ASSERT_LT(shorter.size(), longer.size());
  int tailStart = 10 + static_cast<int>(shorter.size());
  int tailEnd = 10 + static_cast<int>(longer.size()) - 1;

  const Grid& shown = delay.waits[16 * fadeTable.size()].shown;  // first step of entry 17
  EXPECT_EQ(rowText(shown, 15, 10, tailStart - 1), shorter);
  EXPECT_EQ(rowAttributes(shown, 15).substr(9, shorter.size()), std::string(shorter.size(), '8'));
  EXPECT_EQ(rowText(shown, 15, tailStart, tailEnd), longer.substr(shorter.size()));
  EXPECT_EQ(rowAttributes(shown, 15).substr(static_cast<std::size_t>(tailStart - 1), longer.size() - shorter.size()),
            std::string(longer.size() - shorter.size(), '0'));
}

// One paint per step, made before its wait, showing the whole screen; after
// the first, a step repaints its own row alone.
TEST(RosterShow, PaintsOnceBeforeEachStepAndNotBetween) {
  WaitWatch watch;
  ScriptedKeys keys;
  WatchedDelay delay{watch};
  ServiceBundle bundle{keys, delay, {{10, 66}, menuScreen(), {}}};
  watch.watch(bundle.display, bundle.screen);
  RosterShow show{bundle.services};
  show.run();
  ASSERT_EQ(watch.waits.size(), RosterList::size * fadeTable.size());
  for (std::size_t i = 0; i < watch.waits.size(); ++i) {
    SCOPED_TRACE("step " + std::to_string(i + 1));
    const WaitSeen& wait = watch.waits[i];
    EXPECT_TRUE(wait.whole);
    ASSERT_EQ(wait.paints.size(), 1u);
    if (i > 0) {
      EXPECT_EQ(wait.paints[0].rows, rowBit(15));
    }
  }
  EXPECT_EQ(bundle.display.presents, static_cast<int>(watch.waits.size())) << "a paint after the last wait";
}

TEST_F(RosterShowTest, ReadsNoKey) {
  show.run();
  EXPECT_EQ(keys.left(), 2u);
  EXPECT_EQ(screen.readKeys(2), "5q");
}

}  // namespace
