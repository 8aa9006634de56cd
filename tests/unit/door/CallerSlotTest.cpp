// A caller's share of the lines: so many slots per address, the next call
// from it none while the others are unaffected, a slot free again once its
// holder lets go, and no slot file left behind by a session or by the tidying.
#include "door/CallerSlot.h"

#include <filesystem>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "support/TempFolder.h"

namespace fs = std::filesystem;

namespace {

std::size_t filesIn(const TempFolder& folder) {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()));
}

TEST(CallerSlot, HoldsAtMostTheLimitPerAddress) {
  TempFolder spool;
  const std::string path = spool.path().string();
  std::vector<CallerSlot> held;
  for (int call = 1; call <= 3; ++call) {
    auto slot = CallerSlot::take(path, "192.0.2.7", 3);
    ASSERT_TRUE(slot) << "call " << call;
    held.push_back(std::move(*slot));
  }
  EXPECT_FALSE(CallerSlot::take(path, "192.0.2.7", 3)) << "a fourth call from the address was let in";
  EXPECT_TRUE(CallerSlot::take(path, "192.0.2.70", 3)) << "another address was turned away";
  EXPECT_TRUE(CallerSlot::take(path, "2001:db8::7", 3));
  held.erase(held.begin());  // one call ends
  auto again = CallerSlot::take(path, "192.0.2.7", 3);
  EXPECT_TRUE(again);
  again.reset();
  held.clear();
  EXPECT_EQ(filesIn(spool), 0u) << "slot files outlived their sessions";
}

TEST(CallerSlot, KeysThatAreNotPlainNamesStayInTheSpool) {
  TempFolder spool;
  EXPECT_EQ(CallerSlot::fileOf("/s", "../../etc/x", 1), "/s/.caller-.._.._etc_x-1.lock");
  EXPECT_EQ(CallerSlot::fileOf("/s", "", 2), "/s/.caller-_-2.lock");
  auto slot = CallerSlot::take(spool.path().string(), "a/b", 1);
  ASSERT_TRUE(slot);
  EXPECT_FALSE(CallerSlot::take(spool.path().string(), "a/b", 1));
}

TEST(CallerSlot, TidyingRemovesOnlyTheFilesNobodyHolds) {
  TempFolder spool;
  const std::string path = spool.path().string();
  auto held = CallerSlot::take(path, "192.0.2.7", 2);
  // A killed session's slot: the file stays, its lock went with the process.
  spool.write(".caller-192.0.2.7-2.lock", "");
  spool.write(".caller-198.51.100.1-1.lock", "");
  EXPECT_EQ(CallerSlot::tidy(path), 2);
  EXPECT_EQ(filesIn(spool), 1u);
  EXPECT_FALSE(CallerSlot::take(path, "192.0.2.7", 1)) << "the tidying let go of a held slot";
}

}  // namespace
