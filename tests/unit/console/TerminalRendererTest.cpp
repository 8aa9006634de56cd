// The renderer's bytes, applied to a small emulation of the sequences it
// sends: the emulated terminal must show the model after every paint, a blank
// counting as shown by its background alone.
#include "console/TerminalRenderer.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "console/Cp437.h"
#include "support/RendererEmulation.h"

namespace {

/// What one emulated cell shows.
struct ShownCell {
  // These start values equal no colour name that expectedColour returns, so a cell the renderer
  // left unpainted fails the comparison on its background even where its glyph happens to match.
  std::string glyph = "?";
  std::string foreground = "junk";
  std::string background = "junk";
  bool bold = false;
  bool blink = false;
};

/// A terminal that understands only what the renderer may send, and records
/// any byte or move it should not have been sent.
class MiniTerminal {
 public:
  // Cells are stored row by row while positions count from 1, so row r, column c sits at (r - 1) *
  // screenColumns + (c - 1).
  MiniTerminal() : cells_(screenRows * screenColumns) {}

  // Consumes the bytes from left to right: escape sequences go to sequence(), the three cursor
  // controls are handled here, and the rest is taken as UTF-8 text. State carries over between
  // calls, so a test can apply one frame after another.
  void apply(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
      auto b = static_cast<unsigned char>(bytes[i]);
      if (b == 0x1B) {
        i = sequence(bytes, i);
      } else if (b == '\r' || b == '\n' || b == '\b') {
        // Even CR is held to a known position: it fixes the column but keeps the row, and after
        // column 80 a terminal may already have gone on to the next row.
        relativeMove();
        if (b == '\r') column_ = 1;
        // LF goes straight down and keeps the column, as on a terminal whose output is not
        // post-processed. That is why the renderer's way to the start of the next row is LF and CR
        // together.
        if (b == '\n') moveTo(row_ + 1, column_);
        if (b == '\b') moveTo(row_, column_ - 1);
        ++i;
      } else if (b < 0x20 || b == 0x7F) {
        // A model byte such as 0x01 or 0x7F has to arrive as the UTF-8 of its glyph; sent raw it
        // ends up here.
        fault("control byte " + std::to_string(b));
        ++i;
      } else {
        // The lead byte gives the length of the UTF-8 sequence, so one glyph fills one cell
        // however many bytes it takes. For U+2500 (E2 94 80), 0xE2 lies below 0xF0 and gives 3,
        // and i moves past all three bytes.
        std::size_t length = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        write(bytes.substr(i, length));
        i += length;
      }
    }
  }

  const ShownCell& at(int row, int column) const { return cells_[(row - 1) * screenColumns + (column - 1)]; }
  Position cursor() const { return {row_, column_}; }
  bool cursorKnown() const { return known_; }
  bool cursorVisible() const { return visible_; }
  const std::vector<std::string>& faults() const { return faults_; }

 private:
  // Faults are gathered, not asserted, so the emulation can run to the end of the bytes;
  // expectShows then reports the first one.
  void fault(const std::string& what) { faults_.push_back(what); }
  void relativeMove() {
    if (!known_) fault("relative move from an uncertain position");
  }
  // A move off the screen is a fault and leaves the position as it was, where a real terminal
  // would clamp or scroll. An LF on the last row is therefore caught as well.
  void moveTo(int row, int column) {
    if (row < 1 || row > screenRows || column < 1 || column > screenColumns) {
      fault("move off the screen to " + std::to_string(row) + "," + std::to_string(column));
      return;
    }
    row_ = row;
    column_ = column;
  }
  void write(std::string_view glyph) {
    if (!known_) fault("text written at an uncertain position");
    ShownCell& cell = cells_[(row_ - 1) * screenColumns + (column_ - 1)];
    // The cell takes the attributes in force at this moment, so an SGR sent too late or left out
    // shows up as a wrong cell.
    cell = {std::string(glyph), foreground_, background_, bold_, blink_};
    // After the last column real terminals disagree on where the cursor is.
    if (column_ == screenColumns)
      known_ = false;
    else
      ++column_;
  }

  // Carries out the escape sequence that starts at i and returns the index just after it, from
  // where apply() goes on. A malformed sequence is recorded and skipped.
  std::size_t sequence(std::string_view bytes, std::size_t i) {
    CsiSequence csi = readCsi(bytes, i, "?");
    if (!csi.fault.empty()) {
      fault(csi.fault);
      return csi.end;
    }
    bool isPrivate = csi.lead == '?';
    const std::vector<int>& params = csi.params;
    bool any = csi.anyDigit;
    char final = csi.final;
    // For moves, a parameter that is missing or 0 counts as 1, so ESC [ H goes to 1,1 and ESC [ C
    // goes one column right. Reading params[0] unchecked relies on readCsi returning at least one
    // parameter, even when no digit was sent.
    int n = params[0] == 0 ? 1 : params[0];
    if (isPrivate) {
      if (params[0] == 25 && (final == 'h' || final == 'l'))
        visible_ = final == 'h';
      else
        fault("private sequence");
    } else if (final == 'H') {
      int column = params.size() > 1 && params[1] != 0 ? params[1] : 1;
      // An absolute position is the one thing that ends the uncertainty, both at the start and
      // after text in the last column.
      known_ = true;
      moveTo(n, column);
    } else if (final == 'A' || final == 'B' || final == 'C' || final == 'D') {
      // Checked before the move, as a relative move from an unknown place would land in an unknown
      // place.
      relativeMove();
      if (final == 'A') moveTo(row_ - n, column_);
      if (final == 'B') moveTo(row_ + n, column_);
      if (final == 'C') moveTo(row_, column_ + n);
      if (final == 'D') moveTo(row_, column_ - n);
    } else if (final == 'm') {
      // ESC [ m would be a valid reset, but the renderer is held to writing its 0 out; anyDigit
      // tells the two forms apart.
      if (!any && params.size() == 1) fault("SGR without parameters");
      graphics(params);
    } else if (final == 'K' || final == 'J') {
      erase(final, params);
    } else {
      fault(std::string("sequence ") + final);
    }
    return csi.end;
  }

  // An erase fills with the current background: one the terminal chose itself
  // (never set, or reset to its default) must not show.
  void erase(char final, const std::vector<int>& p) {
    if (background_ == "junk" || background_ == "default") fault("erase in the terminal's own background");
    // The foreground "erased" matches no expected colour. It does no harm because expectShows
    // compares a blank by its background alone.
    const ShownCell blank{" ", "erased", background_, false, false};
    if (final == 'K') {
      if (p.size() != 1 || p[0] != 0) fault("EL other than to the row's end");
      if (!known_) fault("erase at an uncertain position");
      // The erase takes in the cursor's own cell and leaves the cursor where it is, so text sent
      // next would start at the same column.
      for (int c = column_; c <= screenColumns; ++c) cells_[(row_ - 1) * screenColumns + (c - 1)] = blank;
    } else {
      if (p.size() != 1 || p[0] != 2) fault("ED other than of the whole screen");
      // The whole screen is erased wherever the cursor is, so unlike the row erase this one does
      // not need a known position.
      for (ShownCell& cell : cells_) cell = blank;
    }
  }

  // Applies the SGR parameters in order to the state that later text and erases pick up. An
  // extended colour uses up several parameters, so k is moved on inside the loop as well: in
  // 38;5;227;5 the first 5 belongs to the colour, and the last one turns blinking on.
  void graphics(const std::vector<int>& p) {
    for (std::size_t k = 0; k < p.size(); ++k) {
      int code = p[k];
      if (code == 0) {
        // "default" is no expected colour either: after a reset, both colours must be set before
        // anything written can pass.
        foreground_ = background_ = "default";
        bold_ = blink_ = false;
      } else if (code == 1 || code == 22) {
        bold_ = code == 1;
      } else if (code == 5 || code == 25) {
        blink_ = code == 5;
      } else if (code >= 30 && code <= 37) {
        foreground_ = "ansi:" + std::to_string(code - 30);
      } else if (code >= 40 && code <= 47) {
        background_ = "ansi:" + std::to_string(code - 40);
      } else if ((code == 38 || code == 48) && k + 1 < p.size()) {
        std::string& target = code == 38 ? foreground_ : background_;
        if (p[k + 1] == 5 && k + 2 < p.size()) {
          target = "index:" + std::to_string(p[k + 2]);
          // Skips the 5 and the index; the loop's own step then leaves the 48 or 38 behind.
          k += 2;
        } else if (p[k + 1] == 2 && k + 4 < p.size()) {
          target = "rgb:" + std::to_string(p[k + 2]) + "," + std::to_string(p[k + 3]) + "," + std::to_string(p[k + 4]);
          k += 4;
        } else {
          fault("bad extended colour");
        }
      } else {
        fault("SGR " + std::to_string(code));
      }
    }
  }

  std::vector<ShownCell> cells_;
  int row_ = 1;
  int column_ = 1;
  // Unknown at first, so the first text or relative move is a fault unless an absolute move came
  // before it.
  bool known_ = false;
  // Starts as shown, so a test that expects a hidden cursor proves that the hiding sequence was
  // really sent.
  bool visible_ = true;
  std::string foreground_ = "junk";
  std::string background_ = "junk";
  bool bold_ = false;
  bool blink_ = false;
  std::vector<std::string> faults_;
};

// The colours a correct renderer shows, written out independently of it.
const char* const vgaRgb[16] = {"0,0,0",     "0,0,170",     "0,170,0",    "0,170,170",  "170,0,0",   "170,0,170",
                                "170,85,0",  "170,170,170", "85,85,85",   "85,85,255",  "85,255,85", "85,255,255",
                                "255,85,85", "255,85,255",  "255,255,85", "255,255,255"};
const int xterm[16] = {16, 19, 34, 37, 124, 127, 130, 248, 240, 63, 83, 87, 203, 207, 227, 231};
// The VGA numbering has blue in bit 0 and red in bit 2, the ANSI one the other way round: VGA 4
// (red) is ANSI 1, and VGA 1 (blue) is ANSI 4.
const int ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Names a colour in the same form as MiniTerminal::graphics does, so that the two compare as
// strings: colour 14 is "rgb:255,255,85", "index:227" or "ansi:3", depending on the mode.
std::string expectedColour(ColourMode mode, int colour) {
  switch (mode) {
    case ColourMode::trueColour: return std::string("rgb:") + vgaRgb[colour];
    case ColourMode::xterm256: return "index:" + std::to_string(xterm[colour]);
    // Dropping bit 3 makes colours 6 and 14 the same here; expectShows tells them apart by bold.
    case ColourMode::sgr16: return "ansi:" + std::to_string(ansi[colour & 7]);
  }
  return "";
}

/// Every cell of the emulation against the model; stops at the first wrong cell.
void expectShows(const MiniTerminal& term, const Grid& grid, ColourMode mode) {
  // Faults come first, since a cell that is wrong after a fault may be no more than its
  // consequence. A failed ASSERT leaves this function only, and the calling test goes on.
  ASSERT_TRUE(term.faults().empty()) << term.faults().front();
  for (int r = 1; r <= screenRows; ++r) {
    for (int c = 1; c <= screenColumns; ++c) {
      const Cell& want = grid.at(r, c);
      const ShownCell& got = term.at(r, c);
      int foreground = want.attr & 0x0F;
      SCOPED_TRACE("cell " + std::to_string(r) + "," + std::to_string(c));
      ASSERT_EQ(got.glyph, Cp437::glyph(want.ch));
      if (got.glyph == " ") {
        // An attribute has the foreground in bits 0 to 3, the background in bits 4 to 6 and
        // blinking in bit 7. So 0x8C is colour 12 on black, blinking, and its background compares
        // equal to that of 0x07.
        ASSERT_EQ(got.background, expectedColour(mode, (want.attr >> 4) & 7));
        continue;
      }
      ASSERT_EQ(got.foreground, expectedColour(mode, foreground));
      ASSERT_EQ(got.background, expectedColour(mode, (want.attr >> 4) & 7));
      ASSERT_EQ(got.blink, (want.attr & 0x80) != 0);
      // Bold stands for the bright half of the foregrounds in the 16-colour mode; in the other
      // modes the colour itself is bright, and bold must stay off.
      ASSERT_EQ(got.bold, mode == ColourMode::sgr16 && foreground >= 8);
    }
  }
}

class TerminalRendererModes : public ::testing::TestWithParam<ColourMode> {};

TEST_P(TerminalRendererModes, FirstPaintShowsTheWholeModelOverWhatWasThere) {
  TerminalRenderer renderer(GetParam());
  TerminalView view;
  MiniTerminal term;
  Grid blank;
  std::string out;
  // The mask names no row, so the full picture has to come from the view being new. The emulated
  // cells start as junk, which makes any cell left out visible.
  renderer.paint(view, blank, {3, 4}, false, 0, out);
  term.apply(out);
  expectShows(term, blank, GetParam());
  EXPECT_FALSE(term.cursorVisible());
}

// Frames of random changes (few attributes and glyphs, so that unchanged runs
// and equal attributes occur often), each checked cell by cell.
TEST_P(TerminalRendererModes, EveryFrameShowsOnTheTerminal) {
  TerminalRenderer renderer(GetParam());
  TerminalView view;
  MiniTerminal term;
  Grid grid;
  // The fixed seed gives the same numbers on every run, so a failing frame can be reproduced by
  // its number.
  std::mt19937 random(1234);
  const std::uint8_t attrs[] = {0x07, 0x0E, 0x8C, 0x14, 0x0F, 0xF0};
  // The set mixes plain text, blanks of three kinds, glyphs of several UTF-8 bytes, and bytes that
  // would be control characters if sent as they are.
  const std::uint8_t chars[] = {' ', 'A', 0xC4, 0x01, 0x00, 0xFF, 0x7F, 0xDB};
  for (int frame = 0; frame < 300; ++frame) {
    RowMask changed = 0;
    // One frame in ten gets up to 399 changes and the others up to 11, so both dense repaints and
    // long jumps between cells occur.
    int changes = static_cast<int>(random() % (frame % 10 == 0 ? 400 : 12));
    for (int k = 0; k < changes; ++k) {
      int r = static_cast<int>(random() % screenRows) + 1;
      int c = static_cast<int>(random() % screenColumns) + 1;
      grid.at(r, c) = Cell{chars[random() % std::size(chars)], attrs[random() % std::size(attrs)]};
      // Each row written to must be marked, as paint does not look at the others. A marked row may
      // still turn out unchanged when the draw repeats what was there.
      changed |= rowBit(r);
    }
    Position cursor{static_cast<int>(random() % screenRows) + 1, static_cast<int>(random() % screenColumns) + 1};
    bool visible = random() % 3 == 0;
    std::string out;
    // The same view goes through all frames: it is the renderer's record of what the terminal
    // shows, so an error in keeping it surfaces in a later frame.
    renderer.paint(view, grid, cursor, visible, changed, out);
    term.apply(out);
    SCOPED_TRACE("frame " + std::to_string(frame));
    expectShows(term, grid, GetParam());
    ASSERT_EQ(term.cursorVisible(), visible);
    // The position is compared only for a cursor that shows, because a hidden one is left wherever
    // the last write put it.
    if (visible) {
      ASSERT_TRUE(term.cursorKnown());
      ASSERT_EQ(term.cursor(), cursor);
    }
  }
}

// Frames that blank row tails and whole screens in several backgrounds, with
// blanks of every kind (space, 0, 255) in any foreground over one another, so
// that erases and blanks compared by background alone get used, and checked.
TEST_P(TerminalRendererModes, EveryFrameWithErasesShowsOnTheTerminal) {
  TerminalRenderer renderer(GetParam());
  TerminalView view;
  MiniTerminal term;
  Grid grid;
  std::mt19937 random(1991);
  const std::uint8_t attrs[] = {0x07, 0x0E, 0x8C, 0x14, 0x1F, 0x70, 0x00, 0x87};
  const std::uint8_t chars[] = {' ', ' ', 0x00, 0xFF, 'A', 0xC4, 0xDB};
  auto any = [&random](const auto& from) { return from[random() % std::size(from)]; };
  for (int frame = 0; frame < 400; ++frame) {
    RowMask changed = 0;
    if (frame % 23 == 0) {
      // Fills the screen with one kind of blank, byte 0 when the draw gives 'A' (one entry in
      // seven) and a space otherwise, which invites an erase of the whole screen.
      grid.clearRows(1, screenRows, Cell{any(chars) == 'A' ? std::uint8_t{0} : std::uint8_t{' '}, any(attrs)});
      changed = allRows;
    }
    // Up to five rows get a blank tail from a random column to the last; the loop's start value is
    // drawn once and counted down.
    for (int tails = static_cast<int>(random() % 6); tails > 0; --tails) {
      int r = static_cast<int>(random() % screenRows) + 1;
      grid.fill(r, static_cast<int>(random() % screenColumns) + 1, screenColumns, Cell{' ', any(attrs)});
      changed |= rowBit(r);
    }
    for (int cells = static_cast<int>(random() % (frame % 9 == 0 ? 300 : 10)); cells > 0; --cells) {
      int r = static_cast<int>(random() % screenRows) + 1;
      grid.at(r, static_cast<int>(random() % screenColumns) + 1) = Cell{any(chars), any(attrs)};
      changed |= rowBit(r);
    }
    Position cursor{static_cast<int>(random() % screenRows) + 1, static_cast<int>(random() % screenColumns) + 1};
    bool visible = random() % 3 == 0;
    std::string out;
    renderer.paint(view, grid, cursor, visible, changed, out);
    term.apply(out);
    SCOPED_TRACE("frame " + std::to_string(frame));
    expectShows(term, grid, GetParam());
    ASSERT_EQ(term.cursorVisible(), visible);
    if (visible) {
      ASSERT_TRUE(term.cursorKnown());
      ASSERT_EQ(term.cursor(), cursor);
    }
  }
}

// Runs each TEST_P above once per colour mode; a new mode has to be added here and in
// expectedColour.
INSTANTIATE_TEST_SUITE_P(AllModes, TerminalRendererModes,
                         ::testing::Values(ColourMode::trueColour, ColourMode::xterm256, ColourMode::sgr16));

TEST(TerminalRenderer, ChoosesTheCheapestMove) {
  struct Case {
    std::optional<Position> from;
    Position to;
    std::string_view move;
  };
  // The shortest bytes win. From 5,10 to 9,10 four LFs tie with ESC [ 4 B at four bytes, and the
  // LFs are expected; ten rows down, ESC [ 10 B takes five bytes against ten. With no known start,
  // only absolute moves are possible, and a row or column of 1 at the end is left out.
  const Case cases[] = {
      {Position{5, 10}, {5, 10}, ""},         {Position{5, 10}, {5, 11}, " "},  // writing the blank again beats ESC [ C
      {Position{5, 10}, {5, 20}, "\x1b[10C"}, {Position{5, 10}, {6, 10}, "\n"},
      {Position{5, 10}, {9, 10}, "\n\n\n\n"}, {Position{5, 10}, {15, 10}, "\x1b[10B"},
      {Position{5, 10}, {6, 1}, "\n\r"},      {Position{5, 10}, {5, 8}, "\b\b"},
      {Position{5, 10}, {5, 2}, "\r "},       {Position{5, 30}, {5, 20}, "\x1b[10D"},
      {Position{5, 10}, {3, 10}, "\x1b[2A"},  {Position{5, 10}, {20, 70}, "\x1b[20;70H"},
      {std::nullopt, {1, 1}, "\x1b[H"},       {std::nullopt, {7, 1}, "\x1b[7H"},
      {std::nullopt, {7, 12}, "\x1b[7;12H"},
  };
  TerminalRenderer renderer(ColourMode::xterm256);
  for (const Case& c : cases) {
    Grid before;
    TerminalView view = knownView(before, c.from);
    Grid after = before;
    after.at(c.to.row, c.to.column) = Cell{'x', 7};
    std::string out;
    // Just one cell differs and the cursor stays hidden, so the output is the move followed by the
    // x, with no SGR because the view already stands at attribute 7.
    renderer.paint(view, after, {1, 1}, false, allRows, out);
    EXPECT_EQ(out, std::string(c.move) + "x") << "to " << c.to.row << "," << c.to.column;
  }
}

// A blank of another background cannot be written again to get past it; one
// of another foreground can, as its foreground does not show.
TEST(TerminalRenderer, JumpsOverCellsOfAnotherAttribute) {
  struct Case {
    Cell between;
    std::string_view bytes;
  };
  // The cursor stands on the cell in between. Writing 'y' again would need its own foreground set
  // first, so ESC [ C is cheaper; byte 255 in 0x8A is a blank on black like the rest, so a plain
  // space gets past it.
  const Case cases[] = {
      {{' ', 0x1E}, "\x1b[Cx"},
      {{'y', 0x0E}, "\x1b[Cx"},
      {{' ', 0x0E}, " x"},
      {{0xFF, 0x8A}, " x"},
  };
  for (const Case& c : cases) {
    Grid before;
    before.at(5, 10) = c.between;
    TerminalView view = knownView(before, Position{5, 10});
    Grid after = before;
    after.at(5, 11) = Cell{'x', 7};
    std::string out;
    TerminalRenderer(ColourMode::xterm256).paint(view, after, {1, 1}, false, allRows, out);
    EXPECT_EQ(out, c.bytes) << int{c.between.ch} << " in " << int{c.between.attr};
  }
}

// Every byte whose glyph is a blank counts as one, and no other: over a blank
// of the same background it sends nothing, whatever its foreground.
TEST(TerminalRenderer, TakesAsBlanksTheBytesShownAsBlanks) {
  for (int b = 0; b < 256; ++b) {
    auto byte = static_cast<std::uint8_t>(b);
    Grid before;
    TerminalView view = knownView(before, Position{1, 1});
    Grid after = before;
    // 0x8E blinks in another foreground but has the same black background, so whether anything is
    // sent depends on the byte's glyph alone.
    after.at(5, 5) = Cell{byte, 0x8E};
    std::string out;
    TerminalRenderer(ColourMode::xterm256).paint(view, after, {1, 1}, false, rowBit(5), out);
    EXPECT_EQ(out.empty(), Cp437::glyph(byte) == " ") << "byte " << b;
  }
}

// What the terminal shows before and the next frame, against the bytes sent:
// a row's blank tail and a mostly blank screen are erased, always after an SGR
// that sets the background; blanks that look the same are left alone.
TEST(TerminalRenderer, ErasesWhereThatIsCheaper) {
  // Returns a copy of the grid with the row holding the text from column 1 and spaces in the same
  // attribute up to the last column.
  auto rowOf = [](Grid grid, int row, std::string_view text, std::uint8_t attr) {
    for (int c = 1; c <= screenColumns; ++c)
      grid.at(row, c) =
          Cell{c <= static_cast<int>(text.size()) ? static_cast<std::uint8_t>(text[c - 1]) : std::uint8_t{' '}, attr};
    return grid;
  };
  Grid full;
  full.clearRows(1, screenRows, Cell{'x', 7});
  const Grid row5 = rowOf({}, 5, std::string(80, 'x'), 7);
  struct Case {
    const char* name;
    Grid before;
    std::optional<std::uint8_t> attr;  ///< the SGR state shown, unknown after a reset
    Grid after;
    RowMask rows;
    std::string_view bytes;
  };
  // The tail keeps foreground 7 and changes just the background, so the bytes expected before the
  // erase set 48;5;19 and nothing else.
  Grid blueTail = rowOf({}, 5, "", 0x17);
  blueTail.fill(5, 1, 1, Cell{'a', 7});
  blueTail.fill(5, 2, 2, Cell{'b', 7});
  Grid blankOverBlanks = rowOf({}, 5, "", 0x0E);
  Grid otherBlanks = rowOf({}, 5, "", 7);
  otherBlanks.at(5, 6) = Cell{0, 7};
  otherBlanks.at(5, 7) = Cell{0xFF, 0x8A};
  Grid blueBlank = Grid{};
  blueBlank.at(5, 5) = Cell{' ', 0x17};
  // The blank between a and b has foreground 7, which does not show, so it is sent in the colour
  // already set and one SGR covers all three cells. The z in beforeAB is there so that this blank
  // has to be written at all.
  Grid aThenB = rowOf({}, 5, "a b", 0x0E);
  aThenB.at(5, 2) = Cell{' ', 7};
  Grid beforeAB = rowOf({}, 5, " z", 7);
  Grid mostlyBlank;
  mostlyBlank.at(12, 40) = Cell{'o', 7};
  Grid allBlue;
  allBlue.clearRows(1, screenRows, Cell{' ', 0x17});
  // From 1,1 to row 5, four LFs and ESC [ 5 H are both four bytes long, and here the absolute move
  // is the one expected. A screen erase needs no SGR before it when the background set is already
  // the right one, as in the mostly blank case.
  const Case cases[] = {
      {"a row's blank tail", row5, 7, rowOf({}, 5, "ab", 7), rowBit(5), "\x1b[5Hab\x1b[K"},
      {"a tail of blanks in another background", row5, 7, blueTail, rowBit(5), "\x1b[5Hab\x1b[48;5;19m\x1b[K"},
      {"a tail erased after a reset", row5, std::nullopt, rowOf({}, 5, "", 7), rowBit(5),
       "\x1b[5H\x1b[0;38;5;248;48;5;16m\x1b[K"},
      {"a blank over blanks of other foregrounds and glyphs", blankOverBlanks, 7, otherBlanks, rowBit(5), ""},
      {"a blank over a blank of another background", blueBlank, 7, Grid{}, rowBit(5), "\x1b[5;5H "},
      {"a blank in the foreground set", beforeAB, 7, aThenB, rowBit(5), "\x1b[5H\x1b[38;5;227ma b"},
      {"a mostly blank screen", full, 7, mostlyBlank, allRows, "\x1b[2J\x1b[12;40Ho"},
      {"a screen of blue blanks", full, 7, allBlue, allRows, "\x1b[48;5;19m\x1b[2J"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TerminalView view = knownView(c.before, Position{1, 1});
    // Replaces the attribute that knownView set; without a value, the renderer has to send a full
    // SGR before it can erase.
    view.attr = c.attr;
    std::string out;
    TerminalRenderer(ColourMode::xterm256).paint(view, c.after, {1, 1}, false, c.rows, out);
    EXPECT_EQ(out, c.bytes);
    MiniTerminal term;
    // Brings the new emulation to what the view below claims: cursor at 1,1, attribute 7, blanks
    // on black. The colours come before the erase, which would otherwise be a fault.
    term.apply("\x1b[H\x1b[0;38;5;248;48;5;16m\x1b[2J");
    TerminalView blank = knownView(Grid{}, Position{1, 1});
    std::string setUp;
    // The renderer itself draws the "before" picture, so the bytes under test are applied to a
    // screen that really shows it.
    TerminalRenderer(ColourMode::xterm256).paint(blank, c.before, {1, 1}, false, allRows, setUp);
    term.apply(setUp);
    term.apply(c.attr ? "\x1b[0;38;5;248;48;5;16m" : "\x1b[0m");  // the SGR state the view holds
    // The setup may have left the cursor elsewhere or uncertain, while the view under test has it
    // at 1,1.
    term.apply("\x1b[H" + out);
    // The whole screen can be checked, as the rows outside the mask are the same before and after.
    expectShows(term, c.after, ColourMode::xterm256);
  }
}

TEST(TerminalRenderer, SendsOnlyTheChangedPartsOfAnAttribute) {
  struct Case {
    ColourMode mode;
    std::optional<std::uint8_t> from;
    std::uint8_t to;
    std::string_view sgr;
  };
  // With no known attribute, the SGR starts with 0 and names both colours. In the 16-colour mode,
  // 0x07 to 0x0E gives 1;33, as colour 14 is bold plus ANSI 3, and 0x0E to 0x06 gives 22 alone, as
  // the base colour stays.
  const Case cases[] = {
      {ColourMode::trueColour, std::nullopt, 0x07, "\x1b[0;38;2;170;170;170;48;2;0;0;0m"},
      {ColourMode::trueColour, 0x07, 0x17, "\x1b[48;2;0;0;170m"},
      {ColourMode::xterm256, 0x07, 0x0C, "\x1b[38;5;203m"},
      {ColourMode::xterm256, 0x07, 0x87, "\x1b[5m"},
      {ColourMode::xterm256, 0x87, 0x07, "\x1b[25m"},
      {ColourMode::xterm256, std::nullopt, 0x8E, "\x1b[0;38;5;227;48;5;16;5m"},
      {ColourMode::sgr16, 0x07, 0x0E, "\x1b[1;33m"},
      {ColourMode::sgr16, 0x0E, 0x06, "\x1b[22m"},
      {ColourMode::sgr16, std::nullopt, 0x14, "\x1b[0;31;44m"},
      {ColourMode::sgr16, 0x07, 0x07, ""},
  };
  for (const Case& c : cases) {
    std::string out;
    TerminalRenderer(c.mode).appendAttribute(out, c.from, c.to);
    EXPECT_EQ(out, c.sgr) << "to " << int{c.to};
  }
}

TEST(TerminalRenderer, SendsOneAttributePerChangeOfAttribute) {
  Grid before;
  TerminalView view = knownView(before, Position{1, 1});
  Grid after = before;
  after.at(1, 1) = Cell{'a', 0x0E};
  after.at(1, 2) = Cell{'b', 0x0E};
  after.at(1, 3) = Cell{'c', 0x07};
  std::string out;
  TerminalRenderer(ColourMode::xterm256).paint(view, after, {1, 1}, false, allRows, out);
  // The cells adjoin, so no move comes between them, and going back to 0x07 sends the foreground
  // alone because the background stayed black.
  EXPECT_EQ(out, "\x1b[38;5;227mab\x1b[38;5;248mc");
}

// Whatever a terminal does after its last column, the next cell is placed absolutely.
TEST(TerminalRenderer, PlacesTheCursorAgainAfterColumn80) {
  Grid before;
  TerminalView view = knownView(before, Position{3, 80});
  Grid after = before;
  after.at(3, 80) = Cell{'x', 7};
  after.at(4, 1) = Cell{'y', 7};
  std::string out;
  TerminalRenderer(ColourMode::xterm256).paint(view, after, {1, 1}, false, allRows, out);
  // LF and CR would be two bytes shorter, but they count on a known row, which is lost after
  // column 80.
  EXPECT_EQ(out, "x\x1b[4Hy");
  // The same for the cursor when it is to show.
  after.at(3, 80) = Cell{'z', 7};
  out.clear();
  // The view now holds the x and the y, so z is the one cell sent. Its column is the last again,
  // so the cursor has to be placed a second time before it is shown.
  TerminalRenderer(ColourMode::xterm256).paint(view, after, {3, 80}, true, rowBit(3), out);
  EXPECT_EQ(out, "\x1b[3;80Hz\x1b[3;80H\x1b[?25h");
}

TEST(TerminalRenderer, ShowsTheCursorOnlyWhereAndWhenAsked) {
  Grid grid;
  TerminalView view = knownView(grid, Position{1, 1});
  TerminalRenderer renderer(ColourMode::xterm256);
  std::string out;
  // No row is marked, yet the cursor is placed and shown: its state is handled apart from the
  // mask. The move comes first, so that it does not appear at the old place.
  renderer.paint(view, grid, {10, 5}, true, 0, out);
  EXPECT_EQ(out, "\x1b[10;5H\x1b[?25h");
  out.clear();
  // A cursor that shows before and after stays shown while a cell is written,
  // and is brought back after.
  grid.at(2, 1) = Cell{'z', 7};
  renderer.paint(view, grid, {10, 5}, true, rowBit(2), out);
  // No show sequence is expected here, as the view knows that the cursor is already shown.
  EXPECT_EQ(out, "\x1b[2Hz\x1b[10;5H");
  out.clear();
  // One that is to hide goes before the cells are written.
  grid.at(2, 1) = Cell{'w', 7};
  renderer.paint(view, grid, {10, 5}, false, rowBit(2), out);
  EXPECT_EQ(out, "\x1b[?25l\x1b[2Hw");
  out.clear();
  renderer.paint(view, grid, {10, 5}, true, 0, out);
  EXPECT_EQ(out, "\x1b[10;5H\x1b[?25h");
  out.clear();
  // A hidden cursor is not moved.
  renderer.paint(view, grid, {20, 5}, false, 0, out);
  EXPECT_EQ(out, "\x1b[?25l");
}

// Rows outside the mask are not even looked at: that keeps a paint's work in
// proportion to what changed.
TEST(TerminalRenderer, LooksOnlyAtRowsInTheMask) {
  Grid before;
  TerminalView view = knownView(before, Position{1, 1});
  Grid after = before;
  after.at(5, 5) = Cell{'x', 7};
  std::string out;
  // Row 5 differs but only row 6 is marked, so nothing is sent. The view must not record the
  // change as shown either, or the next paint, with row 5 marked, would find nothing to send.
  TerminalRenderer(ColourMode::xterm256).paint(view, after, {1, 1}, false, rowBit(6), out);
  EXPECT_EQ(out, "");
  TerminalRenderer(ColourMode::xterm256).paint(view, after, {1, 1}, false, rowBit(5), out);
  EXPECT_EQ(out, "\x1b[5;5Hx");
}

TEST(TerminalRenderer, ModeFollowsTermAndColorterm) {
  EXPECT_EQ(TerminalRenderer::modeFor("xterm-256color", "truecolor"), ColourMode::trueColour);
  EXPECT_EQ(TerminalRenderer::modeFor("xterm", "24bit"), ColourMode::trueColour);
  EXPECT_EQ(TerminalRenderer::modeFor("xterm-256color", ""), ColourMode::xterm256);
  // A COLORTERM other than the two true-colour values has no effect, and TERM decides.
  EXPECT_EQ(TerminalRenderer::modeFor("screen", "yes"), ColourMode::xterm256);
  EXPECT_EQ(TerminalRenderer::modeFor("linux", ""), ColourMode::sgr16);
  // TERM "linux" outweighs COLORTERM, so the 16-colour mode stays even when true colour is
  // announced.
  EXPECT_EQ(TerminalRenderer::modeFor("linux", "truecolor"), ColourMode::sgr16);
}

}  // namespace
