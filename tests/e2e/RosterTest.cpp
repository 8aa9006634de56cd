// The council roster run for real in a pseudo-terminal: key 5 fades the
// entries in and out at (15, 10), and the menu comes back afterwards with a
// key typed during the showing still waiting for it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ExpectedScreen.h"
#include "PtySession.h"

namespace {

const std::string title = "roster test title\r\n";

// The foreground of each of an entry's ten steps.
const std::vector<int> fadeColours = {8, 3, 7, 11, 15, 11, 7, 3, 8, 0};
constexpr int entries = 21;

TEST(Roster, FiveFadesTheCouncilInAtRowFifteenAndComesBackToTheMenu) {
  PtySession session;
  session.writeFile("DATA0", title);
  session.start();
  ASSERT_TRUE(session.waitFor([&] { return menuDrawn(session); })) << session.dump();

  session.send("5");
  ASSERT_TRUE(session.waitForText(15, 10, "The Masters In Council")) << session.dump();
  // Typed while the roster shows: it must neither cut the showing short nor
  // be lost, so the menu that comes back reads it and draws itself again.
  session.send("6");
  ASSERT_TRUE(session.waitFor(
      [&] { return glyphsShown(session, 10, 65).find("5_6_") != std::string::npos && menuDrawn(session); },
      std::chrono::seconds(60)))
      << session.dump();

  // (15, 10) holds the first byte of every entry in turn: from the heading's
  // dark grey on, each of the 210 steps shows there in its colour on black.
  const std::vector<ShownCell>& states = session.cellHistory(15, 10);
  auto first = std::find(states.begin(), states.end(), ShownCell{'T', 8, 0, false});
  ASSERT_NE(first, states.end()) << "the heading never showed in dark grey at (15, 10)";
  ASSERT_GE(states.end() - first, entries * 10) << "fewer than 210 steps reached the terminal";
  for (int step = 0; step < entries * 10; ++step) {
    const ShownCell& shown = first[step];
    EXPECT_EQ(shown.foreground, fadeColours[static_cast<std::size_t>(step % 10)]) << "step " << step + 1;
    EXPECT_EQ(shown.background, 0) << "step " << step + 1;
    EXPECT_FALSE(shown.blink) << "step " << step + 1;
    if (step < 9) {
      EXPECT_EQ(shown.ch, 'T') << "step " << step + 1;
    }
  }
  EXPECT_EQ(session.cell(15, 10).foreground, 0) << "the last entry did not fade to black";
  EXPECT_EQ(session.cell(15, 56), (ShownCell{'[', 9, 0, false})) << "the menu's text on row 15 was lost";
}

}  // namespace
