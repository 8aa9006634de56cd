// The error report's exact bytes, the number text, and the version check.
#include "files/ProgramEnd.h"

#include <gtest/gtest.h>

#include "support/ScriptedKeys.h"

namespace {

TEST(ProgramEnd, NumberTextHasABlankOrMinusBeforeAndABlankAfter) {
  EXPECT_EQ(numberText(62), " 62 ");
  EXPECT_EQ(numberText(0), " 0 ");
  EXPECT_EQ(numberText(-7), "-7 ");
  EXPECT_EQ(numberText(4000000000LL), " 4000000000 ");
}

TEST(ProgramEnd, ReportStartsANewLineInColour7) {
  NullDisplay display;
  ScriptedKeys keys;
  ToneQueue tones([] {}, std::chrono::milliseconds(0));
  TextScreen screen(display, keys, tones);
  screen.setColour(30);  // blinking yellow, as the menu's marker leaves it
  screen.locate(19, 40);
  screen.printText("x");
  reportError(screen, ServiceError(62, 1234u));

  const std::string expected = "Error 62  at pgm-ctr: 1234 ";
  EXPECT_EQ(rowText(screen.grid(), 20, 1, static_cast<int>(expected.size()) + 1), expected + " ");
  for (int c = 1; c <= static_cast<int>(expected.size()); ++c) EXPECT_EQ(screen.grid().at(20, c).attr, 7) << c;
  EXPECT_EQ(screen.cursor(), (Position{20, static_cast<int>(expected.size()) + 1}));
}

TEST(ProgramEnd, ReportIsNotMovedByTheFitRule) {
  // Written byte by byte: a report that starts near the end of a row wraps
  // instead of moving down first. A line end always comes first, so this
  // shows as a report that runs on from column 1 of the next row.
  NullDisplay display;
  ScriptedKeys keys;
  ToneQueue tones([] {}, std::chrono::milliseconds(0));
  TextScreen screen(display, keys, tones);
  screen.locate(24, 1);
  reportError(screen, ServiceError(5, 77u));
  EXPECT_EQ(rowText(screen.grid(), 24, 1, 19), "Error 5  at pgm-ctr");
}

TEST(ProgramEnd, VersionCheckNeedsMajorVersionTwo) {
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

TEST(ServiceError, CallSitesGetTheirOwnLocations) {
  auto here = [](std::source_location where = std::source_location::current()) { return locationOf(where); };
  unsigned a = here();
  unsigned b = here();
  unsigned c = here(); unsigned d = here();
  EXPECT_NE(a, b);
  EXPECT_NE(c, d);
  EXPECT_NE(a, c);
}

}  // namespace
