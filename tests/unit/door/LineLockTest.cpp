// The door's lines: N held at once, the next caller none, a line free again
// once its holder lets go.
#include "door/LineLock.h"

#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "support/TempFolder.h"

namespace {

TEST(LineLock, HoldsAtMostTheLinesThereAre) {
  TempFolder spool;
  std::vector<LineLock> held;
  for (int expected = 1; expected <= 3; ++expected) {
    auto line = LineLock::take(spool.path().string(), 3);
    ASSERT_TRUE(line) << "line " << expected;
    EXPECT_EQ(line->number(), expected);
    held.push_back(std::move(*line));
  }
  EXPECT_FALSE(LineLock::take(spool.path().string(), 3)) << "a fourth caller got a line";
  EXPECT_FALSE(LineLock::tryLine(spool.path().string(), 2)) << "a held line was free";
  held.erase(held.begin() + 1);  // the caller on line 2 leaves
  auto again = LineLock::take(spool.path().string(), 3);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->number(), 2);
}

TEST(LineLock, NamesLinesWithTwoDigitsAtLeast) {
  EXPECT_EQ(lineLabel(7), "07");
  EXPECT_EQ(lineLabel(42), "42");
  EXPECT_EQ(lineLabel(150), "150");
  EXPECT_EQ(LineLock::fileOf("/spool", 7), "/spool/.line-07.lock");
}

}  // namespace
