// The operating-system version check made at start.
#include "files/StartupCheck.h"

#include <gtest/gtest.h>

namespace {

// Feeds kernel release texts to versionFailure, which returns nothing when the major version is 2
// or higher and otherwise the message to show; an empty text counts as too old.
TEST(StartupCheck, VersionCheckNeedsMajorVersionTwo) {
  struct Case {
    const char* release;
    bool runs;
  };
  const Case cases[] = {{"6.1.0-13-amd64", true}, {"2.0.0", true}, {"1.2.13", false}, {"0.99", false}, {"", false}};
  for (const Case& c : cases) {
    auto failure = versionFailure(c.release);
    EXPECT_EQ(!failure.has_value(), c.runs) << c.release;
    if (failure) {
      EXPECT_EQ(*failure, "Requires DOS #2.XX/3.XX");
    }
  }
}

}  // namespace
