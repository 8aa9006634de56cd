// The roster showing: ten steps per entry, dark grey up to white and back down
// to black, every step redrawing the whole entry at the same place.
#include "roster/RosterShow.h"

#include <array>

#include "console/Delay.h"
#include "console/TextScreen.h"

namespace {
struct FadeStep {
  int colour;
  long units;
};

// Waits of 150 : 450 : 750 units; white is held longest, the dimmest shades shortest.
constexpr std::array<FadeStep, 10> fade{{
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

constexpr int entryRow = 15;
constexpr int entryColumn = 10;
}  // namespace

RosterShow::RosterShow(Services& services) : services_(services) {}

void RosterShow::run() {
  TextScreen& screen = services_.screen;
  list_.rewind();
  for (std::size_t i = 0; i < RosterList::size; ++i) {
    std::string_view entry = list_.next();
    for (const FadeStep& step : fade) {
      screen.locate(entryRow, entryColumn);
      screen.setColour(step.colour);
      screen.printText(entry);
      screen.endLine();
      // Each step is on the screen for the whole of its wait.
      screen.paint();
      services_.delay.wait(step.units);
    }
  }
}
