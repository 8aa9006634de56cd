// The renderer's code page 437 profile, its bytes applied to a small emulation
// of a CTerm (SyncTERM's terminal): it must show every cell's glyph without a
// byte that acts, with ANSI-BBS sequences only, and never lean on where the
// cursor goes after column 80.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "console/TerminalRenderer.h"
#include "support/RendererEmulation.h"

namespace {

using namespace std::string_literals;

/// What one emulated cell shows: the code page 437 byte drawn and its colours.
struct ShownCell {
  int glyph = -1;  ///< -1: nothing the renderer wrote or erased
  int foreground = -1;
  int background = -1;  ///< ANSI colour numbers 0-7; -1 the terminal's own
  bool bold = false;
  bool blink = false;
};

/// A CTerm as far as the renderer may use it: every byte a glyph but the eight
/// that act, NUL as DoorWay's prefix, wrap at once on writing column 80 unless
/// ESC [ ? 7 l, ESC [ 2 J homes the cursor. Whatever else it is sent, and any
/// byte that would act, is recorded as a fault.
class CtermEmulator {
 public:
  CtermEmulator() : cells_(screenRows * screenColumns) {}

  void apply(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
      auto b = static_cast<unsigned char>(bytes[i]);
      if (b == 0x1B) {
        i = sequence(bytes, i);
      } else if (b == 0x00 && doorWay_) {
        if (i + 1 >= bytes.size()) {
          fault("DoorWay NUL at the end of a paint");
          return;
        }
        write(static_cast<unsigned char>(bytes[i + 1]));
        i += 2;
      } else if (b == 0x00 || b == 0x07 || b == 0x08 || b == 0x09 || b == 0x0A || b == 0x0C || b == 0x0D) {
        fault("byte that acts: " + std::to_string(b));
        ++i;
      } else {
        write(b);
        ++i;
      }
    }
  }

  /// From now on the control range's glyphs outside DoorWay are drawn as nothing.
  void drawNoControlGlyphs() { blind_ = true; }
  const ShownCell& at(int row, int column) const { return cells_[(row - 1) * screenColumns + (column - 1)]; }
  Position cursor() const { return {row_, column_}; }
  bool cursorVisible() const { return visible_; }
  bool doorWay() const { return doorWay_; }
  bool wraps() const { return wrap_; }
  const std::vector<std::string>& faults() const { return faults_; }
  /// Every SGR parameter received, in order.
  const std::vector<int>& sgrCodes() const { return sgrCodes_; }

 private:
  void fault(const std::string& what) { faults_.push_back(what); }

  void write(unsigned char glyph) {
    if (!placed_) fault("text written before the cursor was placed");
    // A terminal whose code page 437 makes these control codes draws nothing and stays.
    if (blind_ && (glyph < 0x20 || glyph == 0x7F)) return;
    cells_[(row_ - 1) * screenColumns + (column_ - 1)] = {glyph, foreground_, background_, bold_, blink_};
    if (column_ < screenColumns) {
      ++column_;
    } else if (wrap_) {
      column_ = 1;
      if (row_ == screenRows) fault("the bottom-right cell written with wrap on: the screen scrolls");
      row_ = std::min(row_ + 1, screenRows);
    }
  }

  std::size_t sequence(std::string_view bytes, std::size_t i) {
    CsiSequence csi = readCsi(bytes, i, "?=");
    if (!csi.fault.empty()) {
      fault(csi.fault);
      return csi.end;
    }
    char lead = csi.lead;
    const std::vector<int>& params = csi.params;
    bool any = csi.anyDigit;
    char final = csi.final;
    std::string name = (lead ? std::string(1, lead) : ""s) + std::to_string(params[0]) + final;
    if (lead == '?' && params.size() == 1 && (name == "?25h" || name == "?25l")) {
      visible_ = final == 'h';
    } else if (lead == '?' && params.size() == 1 && name == "?7l") {
      wrap_ = false;
    } else if (lead == '=' && params.size() == 1 && name == "=255h") {
      doorWay_ = true;
    } else if (lead) {
      fault("sequence " + name);
    } else if (final == 'H') {
      int column = params.size() > 1 && params[1] != 0 ? params[1] : 1;
      int row = params[0] == 0 ? 1 : params[0];
      if (params.size() > 2 || row > screenRows || column > screenColumns) fault("bad CUP");
      row_ = row;
      column_ = column;
      placed_ = true;
    } else if (final == 'm') {
      if (!any && params.size() == 1) fault("SGR without parameters");
      graphics(params);
    } else if (final == 'K' && params.size() == 1 && params[0] == 0) {
      if (!placed_) fault("row erased before the cursor was placed");
      erase(column_, screenColumns, row_, row_);
    } else if (final == 'J' && params.size() == 1 && params[0] == 2) {
      erase(1, screenColumns, 1, screenRows);
      row_ = column_ = 1;
    } else {
      fault("sequence " + name);
    }
    return csi.end;
  }

  void erase(int fromColumn, int toColumn, int fromRow, int toRow) {
    if (background_ < 0) fault("erase in the terminal's own background");
    for (int r = fromRow; r <= toRow; ++r)
      for (int c = fromColumn; c <= toColumn; ++c)
        cells_[(r - 1) * screenColumns + (c - 1)] = {' ', foreground_, background_, false, false};
  }

  void graphics(const std::vector<int>& p) {
    for (int code : p) {
      sgrCodes_.push_back(code);
      if (code == 0) {
        foreground_ = background_ = -1;
        bold_ = blink_ = false;
      } else if (code == 1) {
        bold_ = true;
      } else if (code == 5) {
        blink_ = true;
      } else if (code >= 30 && code <= 37) {
        foreground_ = code - 30;
      } else if (code >= 40 && code <= 47) {
        background_ = code - 40;
      } else {
        fault("SGR " + std::to_string(code) + " is not ANSI-BBS");
      }
    }
  }

  std::vector<ShownCell> cells_;
  int row_ = 1;
  int column_ = 1;
  bool placed_ = false;
  bool blind_ = false;
  bool visible_ = true;
  bool wrap_ = true;
  bool doorWay_ = false;
  int foreground_ = -1;
  int background_ = -1;
  bool bold_ = false;
  bool blink_ = false;
  std::vector<std::string> faults_;
  std::vector<int> sgrCodes_;
};

/// The PC colour (0-7) of each ANSI colour number, written out apart from the renderer.
const int pcOfAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

/// The byte a CTerm should show for a cell byte: blanks as a space; the eight
/// that act, as themselves in DoorWay mode and otherwise as their look-alike.
int expectedGlyph(std::uint8_t ch, bool doorWay) {
  struct Rule {
    std::uint8_t byte;
    int without;
  };
  static const Rule rules[] = {{0x00, ' '},  {0xFF, ' '},  {0x07, 0xF9}, {0x08, 0xDB}, {0x09, 'o'},
                               {0x0A, 0xDB}, {0x0C, 0x0B}, {0x0D, 0x0E}, {0x1B, 0x11}};
  for (const Rule& rule : rules) {
    if (rule.byte != ch) continue;
    return doorWay && ch != 0x00 && ch != 0xFF ? ch : rule.without;
  }
  return ch;
}

/// `blind`: the terminal draws no control-range glyph, and those cells are not looked at.
void expectShows(const CtermEmulator& term, const Grid& grid, bool doorWay, bool blind = false) {
  ASSERT_TRUE(term.faults().empty()) << term.faults().front();
  for (int r = 1; r <= screenRows; ++r) {
    for (int c = 1; c <= screenColumns; ++c) {
      const Cell& want = grid.at(r, c);
      const ShownCell& got = term.at(r, c);
      SCOPED_TRACE("cell " + std::to_string(r) + "," + std::to_string(c));
      int glyph = expectedGlyph(want.ch, doorWay);
      if (blind && (glyph < 0x20 || glyph == 0x7F)) continue;
      ASSERT_EQ(got.glyph, glyph);
      ASSERT_GE(got.background, 0);
      ASSERT_EQ(pcOfAnsi[got.background], (want.attr >> 4) & 7);
      if (glyph == ' ') continue;
      ASSERT_GE(got.foreground, 0);
      ASSERT_EQ(pcOfAnsi[got.foreground], want.attr & 7);
      ASSERT_EQ(got.bold, (want.attr & 0x08) != 0);
      ASSERT_EQ(got.blink, (want.attr & 0x80) != 0);
    }
  }
}

/// A view that knows the terminal shows `grid` with the cursor at `cursor`,
/// hidden, in attribute 7, its wrap off.
TerminalView knownCtermView(const Grid& grid, std::optional<Position> cursor) {
  TerminalView view = knownView(grid, cursor);
  view.wrapOff = true;
  return view;
}

// Random frames over every byte the profile treats apart, painted with and
// without DoorWay mode, and with it switched on half-way, each frame checked
// cell by cell on the emulated CTerm.
TEST(TerminalRendererCp437, EveryFrameShowsOnACterm) {
  enum class Door { never, fromStart, halfWay };
  for (Door door : {Door::never, Door::fromStart, Door::halfWay}) {
    SCOPED_TRACE("DoorWay " + std::to_string(static_cast<int>(door)));
    TerminalRenderer renderer(ColourMode::trueColour, Charset::cp437, door == Door::fromStart);
    TerminalView view;
    CtermEmulator term;
    if (door == Door::fromStart) term.apply(TerminalRenderer::doorWayOn);
    Grid grid;
    std::mt19937 random(437);
    const std::uint8_t attrs[] = {0x07, 0x0E, 0x8C, 0x14, 0x0F, 0xF0, 0x70, 0x89};
    const std::uint8_t chars[] = {' ',  'A',  0x00, 0xFF, 0x07, 0x08, 0x09, 0x0A, 0x0C, 0x0D,
                                  0x1B, 0x7F, 0x01, 0x1A, 0xDB, 0xF9, 'o',  0x0B, 0x0E, 0x11};
    for (int frame = 0; frame < 300; ++frame) {
      std::string out;
      if (door == Door::halfWay && frame == 150) renderer.enableDoorWay(view, out);
      RowMask changed = 0;
      int changes = static_cast<int>(random() % (frame % 10 == 0 ? 400 : 12));
      for (int k = 0; k < changes; ++k) {
        int r = static_cast<int>(random() % screenRows) + 1;
        int c = static_cast<int>(random() % screenColumns) + 1;
        grid.at(r, c) = Cell{chars[random() % std::size(chars)], attrs[random() % std::size(attrs)]};
        changed |= rowBit(r);
      }
      if (frame % 37 == 0) {
        grid.clearRows(1, screenRows, Cell{' ', attrs[random() % std::size(attrs)]});
        changed = allRows;
      }
      Position cursor{static_cast<int>(random() % screenRows) + 1, static_cast<int>(random() % screenColumns) + 1};
      bool visible = random() % 3 == 0;
      renderer.paint(view, grid, cursor, visible, changed, out);
      term.apply(out);
      SCOPED_TRACE("frame " + std::to_string(frame));
      expectShows(term, grid, renderer.doorWay());
      ASSERT_FALSE(term.wraps());
      ASSERT_EQ(term.cursorVisible(), visible);
      if (visible) {
        ASSERT_EQ(term.cursor(), cursor);
      }
    }
  }
}

// One cell of each byte that acts, painted onto a known blank row: the bytes
// that go out for it.
TEST(TerminalRendererCp437, SendsNoByteThatActs) {
  struct Case {
    std::uint8_t ch;
    std::string without;  ///< outside DoorWay mode
    std::string with;     ///< in DoorWay mode
  };
  const Case cases[] = {
      {0x00, " ", " "},          {0xFF, " ", " "},          {0x07, "\xf9", "\0\x07"s}, {0x08, "\xdb", "\0\x08"s},
      {0x09, "o", "\0\x09"s},    {0x0A, "\xdb", "\0\x0a"s}, {0x0C, "\x0b", "\0\x0c"s}, {0x0D, "\x0e", "\0\x0d"s},
      {0x1B, "\x11", "\0\x1b"s}, {0x7F, "\x7f", "\x7f"},    {0x01, "\x01", "\x01"},    {0x1A, "\x1a", "\x1a"},
  };
  for (const Case& c : cases) {
    for (bool doorWay : {false, true}) {
      SCOPED_TRACE(std::to_string(c.ch) + (doorWay ? " in DoorWay mode" : ""));
      Grid before;
      before.at(4, 10) = Cell{'x', 7};  // so that a blank is a change too
      TerminalView view = knownCtermView(before, Position{4, 10});
      Grid after;
      after.at(4, 10) = Cell{c.ch, 7};
      std::string out;
      TerminalRenderer(ColourMode::xterm256, Charset::cp437, doorWay).paint(view, after, {1, 1}, false, rowBit(4), out);
      EXPECT_EQ(out, doorWay ? c.with : c.without);
    }
  }
}

// The bytes 0x80-0xFE, and the control bytes that do not act, go out as
// themselves, one byte a glyph.
TEST(TerminalRendererCp437, SendsTheUpperBytesAsThemselves) {
  Grid grid;
  std::string expected;
  for (int b = 0x80; b <= 0xFE; ++b) {
    int index = b - 0x80;
    grid.at(1 + index / 40, 1 + index % 40) = Cell{static_cast<std::uint8_t>(b), 7};
    // Forty glyphs a row; each row after the first starts with a move to it.
    if (index > 0 && index % 40 == 0) expected += "\x1b[" + std::to_string(1 + index / 40) + "H";
    expected += static_cast<char>(b);
  }
  TerminalView view = knownCtermView(Grid{}, Position{1, 1});
  std::string out;
  TerminalRenderer(ColourMode::xterm256, Charset::cp437).paint(view, grid, {1, 1}, false, allRows, out);
  EXPECT_EQ(out, expected);
}

// Whatever the colour mode asked for, colours go out as the 16 SGR colours,
// bright by bold and blink by 5, and both go off by a reset.
TEST(TerminalRendererCp437, SendsOnlyAnsiBbsAttributes) {
  struct Case {
    std::optional<std::uint8_t> from;
    std::uint8_t to;
    std::string sgr;
  };
  const Case cases[] = {
      {std::nullopt, 0x07, "\x1b[0;37;40m"},
      {std::nullopt, 0x8E, "\x1b[0;1;33;40;5m"},
      {0x07, 0x0F, "\x1b[1m"},
      {0x07, 0x1C, "\x1b[1;31;44m"},
      {0x07, 0x87, "\x1b[5m"},
      {0x0F, 0x07, "\x1b[0;37;40m"},    // no SGR 22
      {0x87, 0x07, "\x1b[0;37;40m"},    // no SGR 25
      {0x8F, 0x0F, "\x1b[0;1;37;40m"},  // blink off keeps bright
      {0x1E, 0x16, "\x1b[0;33;44m"},    // brown is yellow without bold
      {0x07, 0x07, ""},
  };
  for (ColourMode mode : {ColourMode::trueColour, ColourMode::xterm256, ColourMode::sgr16}) {
    TerminalRenderer renderer(mode, Charset::cp437);
    for (const Case& c : cases) {
      std::string out;
      renderer.appendAttribute(out, c.from, c.to);
      EXPECT_EQ(out, c.sgr) << "to " << int{c.to};
    }
  }
}

// Every attribute over every other, painted through the emulation: no SGR
// code outside 0, 1, 5, 30-37 and 40-47 is ever sent.
TEST(TerminalRendererCp437, NeverSendsOtherSgrCodes) {
  TerminalRenderer renderer(ColourMode::trueColour, Charset::cp437);
  TerminalView view;
  CtermEmulator term;
  Grid grid;
  for (int a = 0; a < 256; ++a) grid.at(1 + a / 80, 1 + a % 80) = Cell{'#', static_cast<std::uint8_t>(a)};
  std::string out;
  renderer.paint(view, grid, {1, 1}, false, allRows, out);
  term.apply(out);
  expectShows(term, grid, false);
  for (int code : term.sgrCodes())
    EXPECT_TRUE(code == 0 || code == 1 || code == 5 || (code >= 30 && code <= 37) || (code >= 40 && code <= 47))
        << code;
}

// After a cell of column 80 is written, the next cell or the cursor is placed
// by an absolute move; wrap goes off with the first paint, and a blank in the
// bottom-right cell is erased, not written.
TEST(TerminalRendererCp437, NeverReliesOnWhereColumn80LeavesTheCursor) {
  Grid before;
  Grid after = before;
  after.at(3, 80) = Cell{'A', 7};
  after.at(4, 1) = Cell{'B', 7};
  TerminalView view = knownCtermView(before, Position{3, 80});
  std::string out;
  TerminalRenderer renderer(ColourMode::xterm256, Charset::cp437);
  renderer.paint(view, after, {4, 2}, true, allRows, out);
  EXPECT_EQ(out, "A\x1b[4HB\x1b[?25h");

  Grid corner = after;
  corner.at(25, 80) = Cell{' ', 0x17};
  out.clear();
  renderer.paint(view, corner, {1, 1}, false, rowBit(25), out);
  EXPECT_EQ(out, "\x1b[?25l\x1b[25;80H\x1b[44m\x1b[K");

  TerminalView unknown;
  out.clear();
  renderer.paint(unknown, after, {1, 1}, false, allRows, out);
  EXPECT_TRUE(out.starts_with("\x1b[?7l\x1b[?25l")) << out;
  EXPECT_TRUE(unknown.wrapOff);
  out.clear();
  renderer.paint(unknown, after, {1, 1}, false, allRows, out);
  EXPECT_EQ(out.find("\x1b[?7l"), std::string::npos) << "wrap goes off once";
}

// No move but the absolute one, or cells written again: never CR, LF, BS or
// the relative moves.
TEST(TerminalRendererCp437, MovesOnlyByCupOrByWritingAgain) {
  struct Case {
    Position from;
    Position to;
    std::string bytes;
  };
  Grid before;
  for (int c = 1; c <= screenColumns; ++c) before.at(5, c) = Cell{static_cast<std::uint8_t>('a' + c % 26), 7};
  const Case cases[] = {
      {{5, 10}, {5, 12}, "kl"},          // two cells written again cost less than a move
      {{5, 10}, {5, 20}, "\x1b[5;20H"},  // too many
      {{5, 10}, {5, 2}, "\x1b[5;2H"},    // back
      {{4, 10}, {5, 10}, "\x1b[5;10H"},  // down
      {{6, 10}, {5, 1}, "\x1b[5H"},      // up, to the row's start
  };
  for (const Case& c : cases) {
    TerminalView view = knownCtermView(before, c.from);
    view.cursorVisible = true;
    std::string out;
    TerminalRenderer(ColourMode::xterm256, Charset::cp437).paint(view, before, c.to, true, 0, out);
    EXPECT_EQ(out, c.bytes) << c.to.row << "," << c.to.column;
  }
}

// Switching DoorWay on redraws the cells that showed a look-alike for a byte
// that acts, and only those; and it is told in the bytes that end the session.
TEST(TerminalRendererCp437, DoorWayRedrawsOnlyTheLookAlikes) {
  TerminalRenderer renderer(ColourMode::xterm256, Charset::cp437);
  EXPECT_EQ(renderer.restoreModes(), "\x1b[?7h");
  Grid grid;
  grid.at(3, 5) = Cell{0x08, 7};
  grid.at(3, 6) = Cell{0xDB, 7};  // a full block drawn as itself: no change
  grid.at(9, 1) = Cell{0x0D, 7};
  grid.at(12, 1) = Cell{'o', 7};
  TerminalView view;
  CtermEmulator term;
  std::string out;
  renderer.paint(view, grid, {1, 1}, false, allRows, out);
  term.apply(out);
  expectShows(term, grid, false);

  out.clear();
  renderer.enableDoorWay(view, out);
  EXPECT_EQ(out, TerminalRenderer::doorWayOn);
  EXPECT_EQ(view.recheckRows, rowBit(3) | rowBit(9) | rowBit(12));
  renderer.paint(view, grid, {1, 1}, false, 0, out);
  EXPECT_EQ(out, "\x1b[=255h\x1b[3;5H\0\x08\x1b[9H\0\x0d"s);
  term.apply(out);
  expectShows(term, grid, true);
  EXPECT_EQ(renderer.restoreModes(), "\x1b[?7h\x1b[=255l");

  out.clear();
  renderer.enableDoorWay(view, out);
  EXPECT_EQ(out, "") << "once on, it stays on";

  TerminalRenderer utf8(ColourMode::xterm256);
  TerminalView utf8View;
  utf8.enableDoorWay(utf8View, out);
  EXPECT_EQ(out, "");
  EXPECT_FALSE(utf8.doorWay());
  EXPECT_EQ(utf8.restoreModes(), "");
}

}  // namespace

// A terminal that draws nothing for the control range's glyphs (they go out
// raw without DoorWay) loses those cells and nothing else: every other cell
// of random frames still shows where it belongs. With DoorWay, CTerm draws
// them and no place is sent after one.
TEST(TerminalRendererCp437, ATerminalThatDrawsNoControlGlyphLosesOnlyThoseCells) {
  TerminalRenderer renderer(ColourMode::xterm256, Charset::cp437);
  TerminalView view;
  CtermEmulator term;
  term.drawNoControlGlyphs();
  Grid grid;
  std::mt19937 random(1437);
  const std::uint8_t chars[] = {' ', 'A', 'b', 0x01, 0x10, 0x11, 0x1A, 0x1E, 0x7F, 0x0B, 0x0E, 0xDB, 0x07, 0x1B};
  for (int frame = 0; frame < 200; ++frame) {
    RowMask changed = 0;
    int changes = static_cast<int>(random() % (frame % 10 == 0 ? 600 : 20));
    for (int k = 0; k < changes; ++k) {
      int r = static_cast<int>(random() % screenRows) + 1;
      int c = static_cast<int>(random() % screenColumns) + 1;
      grid.at(r, c) = Cell{chars[random() % std::size(chars)], static_cast<std::uint8_t>(random() % 2 ? 0x07 : 0x1E)};
      changed |= rowBit(r);
    }
    Position cursor{static_cast<int>(random() % screenRows) + 1, static_cast<int>(random() % screenColumns) + 1};
    std::string out;
    renderer.paint(view, grid, cursor, true, changed, out);
    term.apply(out);
    SCOPED_TRACE("frame " + std::to_string(frame));
    expectShows(term, grid, false, true);
    ASSERT_EQ(term.cursor(), cursor);
  }

  Grid row;
  row.at(1, 1) = Cell{'a', 7};
  row.at(1, 2) = Cell{0x10, 7};
  row.at(1, 3) = Cell{'b', 7};
  for (bool doorWay : {false, true}) {
    TerminalView blank = knownCtermView(Grid{}, Position{1, 1});
    std::string out;
    TerminalRenderer(ColourMode::xterm256, Charset::cp437, doorWay).paint(blank, row, {1, 1}, false, allRows, out);
    EXPECT_EQ(out, doorWay ? "a\x10"
                             "b"
                           : "a\x10\x1b[1;3Hb");
  }
}

// CTerm homes its cursor on ESC [ 2 J: a frame painted after that erase that
// writes the cell where the cursor stood before must still place it first.
TEST(TerminalRendererCp437, PlacesTheCursorAgainAfterErasingTheScreen) {
  Grid busy;
  for (int r = 1; r <= screenRows; ++r)
    for (int c = 1; c <= screenColumns; ++c) busy.at(r, c) = Cell{'#', 0x1E};
  Grid next;  // blank but for the cell under the cursor
  next.at(5, 10) = Cell{'X', 7};
  CtermEmulator term;
  TerminalView view;
  TerminalRenderer renderer(ColourMode::xterm256, Charset::cp437);
  std::string out;
  renderer.paint(view, busy, {5, 10}, true, allRows, out);  // the cursor shown: it stands at (5, 10)
  term.apply(out);
  ASSERT_EQ(term.cursor(), (Position{5, 10}));
  out.clear();
  renderer.paint(view, next, {5, 10}, false, allRows, out);
  ASSERT_NE(out.find("\x1b[2J"), std::string::npos) << "the erase is the cheaper way here";
  term.apply(out);
  expectShows(term, next, false);
}
