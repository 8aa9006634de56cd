// The error report's exact bytes and the number text.
#include "files/ErrorReport.h"

#include <gtest/gtest.h>

#include "support/NullDisplay.h"
#include "support/ScriptedKeys.h"

namespace {

TEST(ErrorReport, NumberTextHasABlankOrMinusBeforeAndABlankAfter) {
  EXPECT_EQ(numberText(62), " 62 ");
  EXPECT_EQ(numberText(0), " 0 ");
  EXPECT_EQ(numberText(-7), "-7 ");
  EXPECT_EQ(numberText(4000000000LL), " 4000000000 ");
}

TEST(ErrorReport, ReportStartsANewLineInColour7) {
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
  // Shown at once: the program ends without another wait.
  EXPECT_EQ(display.last, screen.grid());
  EXPECT_EQ(display.lastCursor, screen.cursor());
}

TEST(ErrorReport, ReportIsNotMovedByTheFitRule) {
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

}  // namespace
