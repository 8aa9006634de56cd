// Fuzzes the console device with any byte stream, written whole and cut into
// pieces anywhere: the cursor stays on the screen, every paint shows the
// cells, and the pieces leave the same cells, cursor and attribute as the whole.
//
// Input: start row, start column, the number of cuts (0-7), two bytes per cut
// (its offset, taken modulo the stream's length + 1), then the stream.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "FuzzInput.h"
#include "MirrorDisplay.h"
#include "console/ConsoleDevice.h"
#include "console/TextScreen.h"

namespace {

// --- Adapter: the device on a screen, written piece by piece. ---

/// A screen with the console device writing on it.
struct Console {
  MirrorDisplay display;
  NoKeys keys;
  TextScreen screen{display, keys, silentTones()};
  ConsoleDevice device{screen, silentTones()};
};

/// Starts a run at `start` and writes each piece as one arrival of output,
/// painted as the command shell paints it, checking the screen after every piece.
void run(Console& console, Position start, const std::vector<std::string_view>& pieces);

// --- Oracle ---

bool onScreen(Position p) { return p.row >= 1 && p.row <= screenRows && p.column >= 1 && p.column <= screenColumns; }

void checkAfterPiece(Console& console) {
  Position cursor = console.device.cursor();
  require(onScreen(cursor), "the device's cursor is on the screen");
  require(console.screen.cursor() == Position{1, 1}, "the device never moves the text screen's cursor");
  require(console.display.shownVisible, "the cursor shows while output arrives");
  require(console.display.shownCursor == cursor, "the paint shows the device's cursor");
  require(sameCells(console.display.shown, console.screen.grid()),
          "the rows reported changed are all the rows changed");
}

void run(Console& console, Position start, const std::vector<std::string_view>& pieces) {
  console.device.begin(start);
  require(console.device.cursor() == start, "a run starts at the position given");
  for (std::string_view piece : pieces) {
    console.device.write(piece);
    console.screen.paintAt(console.device.cursor(), true);
    checkAfterPiece(console);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput input(data, size);
  Position start{input.number(1, screenRows), input.number(1, screenColumns)};
  int cutCount = input.number(0, 7);
  std::vector<std::size_t> cuts;
  for (int i = 0; i < cutCount; ++i) cuts.push_back(std::size_t{input.byte()} << 8 | input.byte());
  std::string_view stream = input.rest();
  for (std::size_t& cut : cuts) cut %= stream.size() + 1;
  std::sort(cuts.begin(), cuts.end());

  std::vector<std::string_view> pieces;
  std::size_t from = 0;
  for (std::size_t cut : cuts) {
    pieces.push_back(stream.substr(from, cut - from));
    from = cut;
  }
  pieces.push_back(stream.substr(from));

  Console whole;
  run(whole, start, {stream});
  Console cut;
  run(cut, start, pieces);
  require(sameCells(cut.screen.grid(), whole.screen.grid()), "cut or whole, the stream leaves the same cells");
  require(cut.device.cursor() == whole.device.cursor(), "cut or whole, the stream leaves the cursor in one place");
  require(cut.device.attribute() == whole.device.attribute(), "cut or whole, the stream leaves the same attribute");
  return 0;
}
