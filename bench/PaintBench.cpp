// What a paint costs: the bytes a menu-like screen sends against the UTF-8
// bytes of its glyphs, and the time and bytes of a paint with 1 and with 2000
// changed cells. Results are recorded in bench/README.md.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "console/Cp437.h"
#include "console/TerminalRenderer.h"

namespace {

void put(Grid& grid, int row, int column, std::string_view text, std::uint8_t attr) {
  for (unsigned char ch : text) grid.at(row, column++) = Cell{ch, attr};
}

/// A title screen of the usual kind, with the menu texts written over it: a
/// double frame, a block-letter logo in three colours, shaded bands, blanks between.
Grid menuScreen() {
  Grid grid;
  const std::uint8_t frame = 0x01, logo[] = {0x04, 0x0C, 0x0E}, shade = 0x08;
  for (int c = 2; c < screenColumns; ++c) {
    grid.at(1, c) = Cell{0xCD, frame};
    grid.at(24, c) = Cell{0xCD, frame};
  }
  for (int r = 2; r < 24; ++r) {
    grid.at(r, 1) = Cell{0xBA, frame};
    grid.at(r, screenColumns) = Cell{0xBA, frame};
  }
  grid.at(1, 1) = Cell{0xC9, frame};
  grid.at(1, 80) = Cell{0xBB, frame};
  grid.at(24, 1) = Cell{0xC8, frame};
  grid.at(24, 80) = Cell{0xBC, frame};
  // Logo: rows 3-9, letters of blocks 5 wide with a gap of 2, a colour per two rows.
  const unsigned char blocks[] = {0xDB, 0xDF, 0xDC, 0xDB, 0xDB};
  for (int r = 3; r <= 9; ++r)
    for (int letter = 0; letter < 6; ++letter)
      for (int k = 0; k < 5; ++k)
        if ((r + letter + k) % 3 != 0) grid.at(r, 4 + letter * 7 + k) = Cell{blocks[(r + k) % 5], logo[(r - 3) / 3]};
  for (int r = 17; r <= 22; ++r)
    for (int c = 3; c <= 78; ++c)
      if ((c / 6 + r) % 2 == 0) grid.at(r, c) = Cell{static_cast<unsigned char>(0xB0 + (r % 3)), shade};
  put(grid, 2, 59, "Release No. 1", 8);
  put(grid, 4, 66, "10/10/91", 8);
  put(grid, 12, 56, "Words of the President", 9);
  put(grid, 13, 56, "WareZ Update", 9);
  put(grid, 14, 56, "Local R0d3nt Update", 9);
  put(grid, 15, 56, "[VoRQ] Application Forms", 9);
  put(grid, 10, 52, "Your Choice [ ]", 12);
  put(grid, 10, 65, "_", 0x8E);
  return grid;
}

/// A view of a terminal that shows a blank screen, cursor hidden at (1, 1).
TerminalView blankView() {
  TerminalView view;
  view.staleRows = 0;
  view.cursor = Position{1, 1};
  view.cursorVisible = false;
  view.attr = 7;
  return view;
}

/// The UTF-8 bytes of the changed cells, the runs they form and the
/// attribute changes between them; and the bytes of glyphs plus one absolute
/// cursor move per run plus one SGR per change.
struct Essentials {
  std::int64_t glyphBytes = 0, runs = 0, attributeChanges = 0, bound = 0;
};

Essentials essentials(const Grid& before, const Grid& after, const TerminalRenderer& renderer) {
  Essentials e;
  std::uint8_t lastAttr = 7;
  std::string scratch;
  for (int r = 1; r <= screenRows; ++r) {
    bool inRun = false;
    for (int c = 1; c <= screenColumns; ++c) {
      const Cell& cell = after.at(r, c);
      if (cell == before.at(r, c)) {
        inRun = false;
        continue;
      }
      e.glyphBytes += static_cast<std::int64_t>(Cp437::glyph(cell.ch).size());
      if (!inRun) {
        ++e.runs;
        e.bound += static_cast<std::int64_t>(("\x1b[" + std::to_string(r) + ";" + std::to_string(c) + "H").size());
      }
      inRun = true;
      if (cell.attr != lastAttr) {
        ++e.attributeChanges;
        scratch.clear();
        renderer.appendAttribute(scratch, lastAttr, cell.attr);
        e.bound += static_cast<std::int64_t>(scratch.size());
      }
      lastAttr = cell.attr;
    }
  }
  e.bound += e.glyphBytes;
  return e;
}

ColourMode modeOf(const benchmark::State& state) { return static_cast<ColourMode>(state.range(0)); }

// The whole menu screen painted over a blank one, as at the program's start.
void menuDraw(benchmark::State& state) {
  const Grid menu = menuScreen();
  const TerminalRenderer renderer(modeOf(state));
  std::string out;
  for (auto _ : state) {
    TerminalView view = blankView();
    out.clear();
    renderer.paint(view, menu, {10, 65}, false, allRows, out);
    benchmark::DoNotOptimize(out.data());
  }
  Essentials e = essentials(Grid{}, menu, renderer);
  state.counters["bytes"] = static_cast<double>(out.size());
  state.counters["glyphBytes"] = static_cast<double>(e.glyphBytes);
  state.counters["runs"] = static_cast<double>(e.runs);
  state.counters["attrChanges"] = static_cast<double>(e.attributeChanges);
  state.counters["bound"] = static_cast<double>(e.bound);
  state.counters["bytes/glyphBytes"] = static_cast<double>(out.size()) / static_cast<double>(e.glyphBytes);
  state.counters["bytes/bound"] = static_cast<double>(out.size()) / static_cast<double>(e.bound);
}
BENCHMARK(menuDraw)->ArgName("mode")->DenseRange(0, 2);

// One cell changes per paint, as when a key is echoed.
void paintOneCell(benchmark::State& state) {
  const TerminalRenderer renderer(modeOf(state));
  Grid grid = menuScreen();
  TerminalView view = blankView();
  std::string out;
  renderer.paint(view, grid, {10, 65}, false, allRows, out);
  std::size_t bytes = 0;
  std::uint8_t ch = '0';
  for (auto _ : state) {
    ch = ch == '0' ? '1' : '0';
    grid.at(10, 65) = Cell{ch, 4};
    out.clear();
    renderer.paint(view, grid, {10, 65}, false, rowBit(10), out);
    bytes += out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytesPerPaint"] = static_cast<double>(bytes) / static_cast<double>(state.iterations());
}
BENCHMARK(paintOneCell)->ArgName("mode")->DenseRange(0, 2);

// All 2000 cells change per paint: two full screens in turn.
void paintAllCells(benchmark::State& state) {
  const TerminalRenderer renderer(modeOf(state));
  Grid first = menuScreen(), second;
  for (int r = 1; r <= screenRows; ++r)
    for (int c = 1; c <= screenColumns; ++c)
      second.at(r, c) =
          Cell{static_cast<unsigned char>(0x20 + (r * 7 + c) % 0xDF), static_cast<std::uint8_t>(1 + (r + c / 8) % 15)};
  for (int r = 1; r <= screenRows; ++r)
    for (int c = 1; c <= screenColumns; ++c)
      if (first.at(r, c) == second.at(r, c)) second.at(r, c).ch ^= 1;
  TerminalView view = blankView();
  std::string out;
  renderer.paint(view, first, {1, 1}, false, allRows, out);
  std::size_t bytes = 0;
  bool toSecond = true;
  for (auto _ : state) {
    out.clear();
    renderer.paint(view, toSecond ? second : first, {1, 1}, false, allRows, out);
    toSecond = !toSecond;
    bytes += out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytesPerPaint"] = static_cast<double>(bytes) / static_cast<double>(state.iterations());
}
BENCHMARK(paintAllCells)->ArgName("mode")->DenseRange(0, 2);

}  // namespace

BENCHMARK_MAIN();
