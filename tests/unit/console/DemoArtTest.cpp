// The demo's title screen and page frame, typed through the console device as
// the interpreter types them: the same picture from every start, no scroll, and
// clear cells wherever the menu, the roster and the page viewer write.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "console/ConsoleDevice.h"
#include "support/NullDisplay.h"
#include "support/ScriptedKeys.h"

namespace {

/// The art file's bytes up to its first byte 26, as "Type" copies them.
std::string typedBytes(const char* name) {
  std::filesystem::path path = std::filesystem::path(__FILE__).parent_path() / "../../../demo" / name;
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << "cannot open " << path;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (auto end = bytes.find('\x1a'); end != std::string::npos) bytes.resize(end);
  return bytes;
}

/// Whatever a screen held before: the art must not depend on it.
Grid junkGrid() {
  Grid grid;
  for (int r = 1; r <= screenRows; ++r)
    for (int c = 1; c <= screenColumns; ++c) grid.at(r, c) = Cell{'#', 0x4E};
  return grid;
}

struct Typing {
  NullDisplay display;
  ScriptedKeys keys;
  ToneQueue tones{[] {}, std::chrono::milliseconds(0)};
  TextScreen screen;
  ConsoleDevice device{screen, tones};

  /// Types `bytes` from `start`, one byte a write, with the console's
  /// attribute left as `leftOver` set it.
  Typing(const std::string& bytes, Position start, std::string_view leftOver)
      : screen(display, keys, tones, start, junkGrid()) {
    device.begin(start);
    device.write(leftOver);
    screen.paintAt(start, false);
    display.reported.clear();
    // A paint after every byte, as if each came in a read of its own.
    for (char byte : bytes) {
      device.write(std::string_view(&byte, 1));
      screen.paintAt(device.cursor(), true);
    }
  }
  /// Writes that changed every row: a clear, or a scroll.
  long wholeScreenChanges() const { return std::count(display.reported.begin(), display.reported.end(), allRows); }
};

/// A stretch of one row that the program writes over.
struct Stretch {
  int row;
  int from;
  int to;
};

struct ArtFile {
  const char* name;
  std::vector<Stretch> programWrites;
};

const ArtFile artFiles[] = {
    {"DATA0",
     {{2, 59, 71}, {4, 66, 73}, {10, 52, 66}, {12, 56, 80}, {13, 56, 80}, {14, 56, 80}, {15, 56, 80}, {15, 10, 44}}},
    {"DATA3",
     {{2, 52, 80},
      {4, 52, 80},
      {5, 1, 80},
      {6, 1, 80},
      {7, 1, 80},
      {8, 1, 80},
      {9, 1, 80},
      {10, 1, 80},
      {11, 1, 80},
      {12, 1, 80},
      {13, 1, 80},
      {14, 1, 80},
      {15, 1, 80},
      {16, 1, 80},
      {17, 1, 80},
      {18, 1, 80},
      {19, 1, 80},
      {23, 10, 33}}},
};

TEST(DemoArt, LandsTheSameFromEveryStartWithoutScrolling) {
  for (const ArtFile& art : artFiles) {
    SCOPED_TRACE(art.name);
    std::string bytes = typedBytes(art.name);
    Typing first(bytes, {1, 1}, "");
    EXPECT_EQ(first.wholeScreenChanges(), 1) << "only the clear at the start may change every row";
    // After key 6, after a newsletter's last page, and after art that left its colours set.
    for (Position start : {Position{11, 1}, Position{24, 1}, Position{25, 80}}) {
      SCOPED_TRACE(testing::Message() << "from (" << start.row << ", " << start.column << ")");
      Typing again(bytes, start, "\x1b[1;5;33;44m");
      EXPECT_EQ(again.screen.grid(), first.screen.grid());
      EXPECT_EQ(again.wholeScreenChanges(), 1);
    }
  }
}

TEST(DemoArt, LeavesClearTheCellsTheProgramWrites) {
  for (const ArtFile& art : artFiles) {
    SCOPED_TRACE(art.name);
    Typing typing(typedBytes(art.name), {1, 1}, "");
    const Grid& grid = typing.screen.grid();
    for (const Stretch& s : art.programWrites)
      for (int c = s.from; c <= s.to; ++c) {
        const Cell& cell = grid.at(s.row, c);
        EXPECT_TRUE(cell.ch == ' ' && (cell.attr & 0x70) == 0)
            << "(" << s.row << ", " << c << ") holds " << int{cell.ch} << " in " << int{cell.attr};
      }
  }
}

TEST(DemoArt, TitleScreenNumbersTheMenuItems) {
  Typing typing(typedBytes("DATA0"), {1, 1}, "");
  for (int key = 1; key <= 4; ++key) {
    int row = 11 + key;
    EXPECT_NE(rowText(typing.screen.grid(), row, 50, 55).find(static_cast<char>('0' + key)), std::string::npos)
        << "no digit " << key << " beside row " << row;
  }
}

}  // namespace
