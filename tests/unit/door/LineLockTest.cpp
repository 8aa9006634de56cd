// The door's lines: N held at once, the next caller none, a line free again
// once its holder lets go; the free line found whichever lines are taken, the
// line let go last tried first, and what --who reads of a held line.
#include "door/LineLock.h"

#include <filesystem>
#include <optional>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "support/TempFolder.h"

namespace {

TEST(LineLock, HoldsAtMostTheLinesThereAre) {
  TempFolder spool;
  std::vector<LineLock> held;
  std::set<int> numbers;
  for (int caller = 1; caller <= 3; ++caller) {
    auto line = LineLock::take(spool.path().string(), 3);
    ASSERT_TRUE(line) << "caller " << caller;
    numbers.insert(line->number());
    held.push_back(std::move(*line));
  }
  EXPECT_EQ(numbers, (std::set<int>{1, 2, 3}));
  EXPECT_FALSE(LineLock::take(spool.path().string(), 3)) << "a fourth caller got a line";
  EXPECT_FALSE(LineLock::tryLine(spool.path().string(), held[1].number())) << "a held line was free";
  int left = held[1].number();
  held.erase(held.begin() + 1);  // that caller leaves
  auto again = LineLock::take(spool.path().string(), 3);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->number(), left);
}

TEST(LineLock, FindsTheOneFreeLineWhicheverItIs) {
  TempFolder spool;
  const std::string path = spool.path().string();
  constexpr int lines = 40;
  std::vector<std::optional<LineLock>> held;
  for (int number = 1; number <= lines; ++number) held.push_back(LineLock::tryLine(path, number));
  for (int free = 1; free <= lines; ++free) {
    held[free - 1].reset();
    auto line = LineLock::take(path, lines);
    ASSERT_TRUE(line) << "line " << free << " was free";
    EXPECT_EQ(line->number(), free);
    held[free - 1] = std::move(line);
  }
}

TEST(LineLock, StartsAnywhereAndTriesTheLineLetGoLastFirst) {
  TempFolder spool;
  const std::string path = spool.path().string();
  std::set<int> first;
  for (int call = 0; call < 30; ++call) first.insert(LineLock::take(path, 50)->number());
  EXPECT_GT(first.size(), 1u) << "every call took line " << *first.begin() << " first";

  auto line = LineLock::tryLine(path, 37);
  line->hintFree(path);
  line.reset();
  for (int call = 0; call < 3; ++call) EXPECT_EQ(LineLock::take(path, 50)->number(), 37);
  // A hint past the lines there are now, or a damaged one, is passed over.
  spool.write(".line-hint", "999\n");
  EXPECT_TRUE(LineLock::take(path, 3));
  spool.write(".line-hint", "\xff\xff");
  EXPECT_TRUE(LineLock::take(path, 1));
}

TEST(LineLock, TellsWhoHoldsALineWithoutTakingIt) {
  TempFolder spool;
  const std::string path = spool.path().string();
  EXPECT_FALSE(LineLock::heldBy(path, 4));
  EXPECT_FALSE(std::filesystem::exists(LineLock::fileOf(path, 4))) << "a look made a lock file";
  {
    auto line = LineLock::tryLine(path, 4);
    line->describe("1767225600 ssh 192.0.2.7 line-04-AbCdEfGh\n");
    line->describe("1767225601 web 192.0.2.8 line-04-XyZaBcDe\n");  // a second call's, no tail of the first's
    EXPECT_EQ(LineLock::heldBy(path, 4), "1767225601 web 192.0.2.8 line-04-XyZaBcDe\n");
    EXPECT_FALSE(LineLock::tryLine(path, 4)) << "the look kept the line";
  }
  EXPECT_FALSE(LineLock::heldBy(path, 4)) << "a free line shown in use";
}

TEST(LineLock, NamesLinesWithTwoDigitsAtLeast) {
  EXPECT_EQ(lineLabel(7), "07");
  EXPECT_EQ(lineLabel(42), "42");
  EXPECT_EQ(lineLabel(150), "150");
  EXPECT_EQ(LineLock::fileOf("/spool", 7), "/spool/.line-07.lock");
}

}  // namespace
