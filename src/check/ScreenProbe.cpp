// Writes bytes on throw-away screens to learn what the screen does with them.
#include "check/ScreenProbe.h"

#include <chrono>

#include "check/SilentConsole.h"
#include "console/TextScreen.h"
#include "console/ToneQueue.h"

namespace ScreenProbe {

std::vector<bool> bytesThatAct() {
  SilentDisplay display;
  NoKeys keys;
  ToneQueue tones([] {}, std::chrono::milliseconds(0));
  std::vector<bool> acting(256);
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<std::uint8_t>(b);
    TextScreen screen(display, keys, tones, {5, 5});
    screen.setColour(1);
    screen.putChar(byte);
    // Stored: the cell holds the byte in the colour just set and the cursor moved one on.
    bool stored = screen.grid().at(5, 5) == Cell{byte, 1} && screen.cursor() == Position{5, 6};
    acting[static_cast<std::size_t>(b)] = !stored;
  }
  return acting;
}

}  // namespace ScreenProbe
