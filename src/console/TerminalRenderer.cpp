// The terminal's view of the screen model. The sequences sent:
//   ESC [ r ; c H    cursor to (r, c)          ESC [ n A/B/C/D  cursor up/down/right/left n
//   CR, LF, BS       column 1, down one, left one (output is sent raw, so LF only moves down)
//   ESC [ ... m      SGR: 0 reset, 5/25 blink on/off, 1/22 bright on/off (16-colour mode),
//                    38;2;r;g;b and 48;2;r;g;b, 38;5;n and 48;5;n, 30-37 and 40-47
//   ESC [ K          erase from the cursor to the end of the row in the current background
//   ESC [ 2 J        erase the whole screen in the current background; the cursor stays
//   ESC [ ? 25 l/h   hide/show the cursor
// and every cell as the UTF-8 glyph of its code page 437 byte. An erase always
// follows an SGR that set the background explicitly (after ESC [ 0 m too), so
// the terminal's own default colours never show.
//
// In code page 437 (the ANSI-BBS terminals, CTerm the reference) only
//   ESC [ r ; c H, ESC [ K, ESC [ 2 J, ESC [ ? 25 l/h
//   ESC [ ? 7 l      line wrap off, once the view does not know it off
//   ESC [ = 255 h    DoorWay mode on, when asked for
//   ESC [ ... m      SGR 0, 1, 5 and 30-37, 40-47: bright and blink go off by a reset
// and every cell as its own byte, but for the bytes that act: 0 and 255 go out
// as a space, and NUL, BEL, BS, HT, LF, FF, CR and ESC as a look-alike, or
// after a NUL in DoorWay mode. No move is relative, and no control byte is
// sent for one: CR and LF would be telnet's line ends, and a NUL is DoorWay's.
// Such a terminal wraps, and may scroll, as soon as column 80 is written: the
// cursor is placed again after that, and a blank in the bottom-right cell is
// erased rather than written. The other control bytes go out raw as their
// glyphs, and the cursor is placed again after each: a terminal that does
// not draw them loses that cell, not the rest of its row.
#include "console/TerminalRenderer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <utility>

#include "console/Cp437.h"
#include "console/VgaPalette.h"

namespace {

// The nearest of xterm's 256 colours to each VGA colour.
constexpr std::array<int, 16> xtermIndex = {16, 19, 34, 37, 124, 127, 130, 248, 240, 63, 83, 87, 203, 207, 227, 231};

// PC colour order (black, blue, green, cyan, red, magenta, brown, grey) to ANSI
// order (black, red, green, yellow, blue, magenta, cyan, white).
constexpr std::array<int, 8> ansiIndex = {0, 4, 2, 6, 1, 5, 3, 7};

constexpr std::string_view csi = "\x1b[";
constexpr std::string_view hideCursor = "\x1b[?25l";
constexpr std::string_view showCursor = "\x1b[?25h";
constexpr std::string_view eraseToRowEnd = "\x1b[K";
constexpr std::string_view eraseScreen = "\x1b[2J";
constexpr std::string_view wrapOff = "\x1b[?7l";

// The bytes a CTerm acts on rather than draws (ring, move, clear, begin a
// sequence), each with the look-alike drawn instead outside DoorWay mode.
struct StandIn {
  std::uint8_t byte;
  std::uint8_t drawn;
};
constexpr std::array<StandIn, 8> standIns = {{
    {0x00, 0x20},  // blank: blank
    {0x07, 0xF9},  // bullet: bullet operator
    {0x08, 0xDB},  // inverse bullet: full block
    {0x09, 0x6F},  // white circle: o
    {0x0A, 0xDB},  // inverse white circle: full block
    {0x0C, 0x0B},  // female sign: male sign, the same circle and stroke
    {0x0D, 0x0E},  // eighth note: beamed eighth notes
    {0x1B, 0x11},  // left arrow: left pointer
}};

void appendNumber(std::string& out, int n) {
  if (n >= 100) out += static_cast<char>('0' + n / 100);
  if (n >= 10) out += static_cast<char>('0' + n / 10 % 10);
  out += static_cast<char>('0' + n % 10);
}

int digits(int n) { return n >= 100 ? 3 : n >= 10 ? 2 : 1; }

/// ESC [ n x, with n left out when it is 1 (the default).
int relativeCost(int n) { return n == 1 ? 3 : 3 + digits(n); }

void appendRelative(std::string& out, int n, char final) {
  out += csi;
  if (n != 1) appendNumber(out, n);
  out += final;
}

int absoluteCost(Position to) {
  if (to.column == 1) return to.row == 1 ? 3 : 3 + digits(to.row);
  return 4 + digits(to.row) + digits(to.column);
}

void appendAbsolute(std::string& out, Position to) {
  out += csi;
  if (to.row != 1 || to.column != 1) appendNumber(out, to.row);
  if (to.column != 1) {
    out += ';';
    appendNumber(out, to.column);
  }
  out += 'H';
}

/// Whether the byte's glyph is a blank (space, and 0 and 255 as Cp437 shows
/// them), which shows its background alone: its foreground and blink cannot be seen.
constexpr bool isBlank(std::uint8_t ch) { return ch == ' ' || ch == 0x00 || ch == 0xFF; }

int backgroundOf(std::uint8_t attr) { return (attr >> 4) & 0x07; }

/// Whether a terminal that shows `shown` shows `next` as well.
inline bool looksSame(const Cell& shown, const Cell& next) {
  return shown == next ||
         (isBlank(shown.ch) && isBlank(next.ch) && backgroundOf(shown.attr) == backgroundOf(next.attr));
}

// Ways to move along one row.
enum class Along { none, forward, rewrite, back, backspace, home, homeForward, homeRewrite };

/// The bytes that writing the cells (from .. to-1) of `cells`, the target's
/// row, again in `attr` would take, or -1 where they cannot simply be written
/// again (a cell of another attribute, a row not known) or it would not pay.
int rewriteCost(const TerminalRenderer::Glyph* glyphs, const Cell* cells, std::optional<std::uint8_t> attr, int from,
                int to, int limit) {
  if (!cells || !attr || to - from > limit) return -1;
  int cost = 0;
  for (int c = from; c < to; ++c) {
    const Cell& cell = cells[c - 1];
    if (cell.attr != *attr && !(isBlank(cell.ch) && backgroundOf(cell.attr) == backgroundOf(*attr))) return -1;
    // A control byte sent raw may not move a terminal that draws nothing for it.
    const TerminalRenderer::Glyph& glyph = glyphs[cell.ch];
    auto first = static_cast<std::uint8_t>(glyph.bytes[0]);
    if (glyph.length == 1 && (first < 0x20 || first == 0x7F)) return -1;
    cost += glyph.length;
  }
  return cost;
}

void appendRewrite(std::string& out, const TerminalRenderer::Glyph* glyphs, const Cell* cells, int from, int to) {
  for (int c = from; c < to; ++c) {
    const TerminalRenderer::Glyph& glyph = glyphs[cells[c - 1].ch];
    out.append(glyph.bytes, glyph.length);
  }
}

/// Appends the cheapest bytes that move the cursor from `from` (unknown: an
/// absolute move) to `to`; `cells`, the cells of `to`'s row as shown (none
/// when unknown), may be written again in `attr` with `glyphs` instead of
/// jumped over. Without `relative` only an absolute move or that is taken.
void appendMove(std::string& out, std::optional<Position> from, std::optional<std::uint8_t> attr, const Cell* cells,
                Position to, const TerminalRenderer::Glyph* glyphs, bool relative) {
  int best = absoluteCost(to);
  if (!from) {
    appendAbsolute(out, to);
    return;
  }
  if (!relative) {
    int rewrite = from->row == to.row && from->column < to.column
                      ? rewriteCost(glyphs, cells, attr, from->column, to.column, best - 1)
                      : -1;
    if (rewrite >= 0) {
      appendRewrite(out, glyphs, cells, from->column, to.column);
    } else {
      appendAbsolute(out, to);
    }
    return;
  }

  // Down by line feeds or ESC [ n B, up by ESC [ n A.
  int down = to.row - from->row;
  int verticalCost = down == 0 ? 0 : down > 0 ? std::min(down, relativeCost(down)) : relativeCost(-down);

  // Along the row, after the vertical move.
  Along along = Along::none;
  int alongCost = 0;
  int step = to.column - from->column;
  auto consider = [&](Along way, int cost) {
    if (cost >= 0 && (along == Along::none || cost < alongCost)) {
      along = way;
      alongCost = cost;
    }
  };
  if (step > 0) {
    consider(Along::forward, relativeCost(step));
    consider(Along::rewrite, rewriteCost(glyphs, cells, attr, from->column, to.column, relativeCost(step)));
  } else if (step < 0) {
    consider(Along::back, relativeCost(-step));
    consider(Along::backspace, -step);
    if (to.column == 1) {
      consider(Along::home, 1);
    } else {
      int forward = relativeCost(to.column - 1);
      consider(Along::homeForward, 1 + forward);
      int rewrite = rewriteCost(glyphs, cells, attr, 1, to.column, forward);
      if (rewrite >= 0) consider(Along::homeRewrite, 1 + rewrite);
    }
  }
  if (verticalCost + alongCost >= best) {
    appendAbsolute(out, to);
    return;
  }

  if (down > 0) {
    if (down <= relativeCost(down)) {
      out.append(static_cast<std::size_t>(down), '\n');
    } else {
      appendRelative(out, down, 'B');
    }
  } else if (down < 0) {
    appendRelative(out, -down, 'A');
  }
  switch (along) {
    case Along::none: break;
    case Along::forward: appendRelative(out, step, 'C'); break;
    case Along::rewrite: appendRewrite(out, glyphs, cells, from->column, to.column); break;
    case Along::back: appendRelative(out, -step, 'D'); break;
    case Along::backspace: out.append(static_cast<std::size_t>(-step), '\b'); break;
    case Along::home: out += '\r'; break;
    case Along::homeForward:
      out += '\r';
      appendRelative(out, to.column - 1, 'C');
      break;
    case Along::homeRewrite:
      out += '\r';
      appendRewrite(out, glyphs, cells, 1, to.column);
      break;
  }
}

}  // namespace

TerminalRenderer::TerminalRenderer(ColourMode mode, Charset charset, bool doorWay)
    : mode_(charset == Charset::cp437 ? ColourMode::sgr16 : mode),
      charset_(charset),
      doorWay_(charset == Charset::cp437 && doorWay) {
  buildGlyphs();
}

void TerminalRenderer::buildGlyphs() {
  for (std::size_t b = 0; b < glyphs_.size(); ++b) {
    auto byte = static_cast<std::uint8_t>(b);
    drawn_[b] = byte;
    Glyph& glyph = glyphs_[b];
    if (charset_ == Charset::utf8) {
      std::string_view utf8 = Cp437::glyph(byte);
      std::copy(utf8.begin(), utf8.end(), glyph.bytes);
      glyph.length = static_cast<std::uint8_t>(utf8.size());
    } else {
      glyph.bytes[0] = static_cast<char>(byte);
      glyph.length = 1;
    }
  }
  if (charset_ == Charset::utf8) return;
  // 0 and 255 are blanks in the model: a space shows the same in one byte,
  // and 255 would be telnet's IAC besides.
  drawn_[0xFF] = ' ';
  for (const StandIn& s : standIns) {
    drawn_[s.byte] = doorWay_ && s.byte != 0x00 ? s.byte : s.drawn;
    // Only reached in DoorWay mode, where the NUL makes the byte a glyph.
    glyphs_[s.byte] = Glyph{{'\0', static_cast<char>(s.byte), 0}, 2};
  }
}

void TerminalRenderer::enableDoorWay(TerminalView& shown, std::string& out) {
  if (charset_ != Charset::cp437 || doorWay_) return;
  out += doorWayOn;
  doorWay_ = true;
  buildGlyphs();
  // A cell that shows a look-alike may stand for a byte now drawn as itself.
  for (int r = 1; r <= screenRows; ++r) {
    if ((shown.staleRows & rowBit(r)) != 0) continue;
    for (int c = 1; c <= screenColumns; ++c) {
      std::uint8_t ch = std::as_const(shown.grid).at(r, c).ch;
      bool lookAlike =
          ch != ' ' && std::any_of(standIns.begin(), standIns.end(), [ch](const StandIn& s) { return s.drawn == ch; });
      if (lookAlike) {
        shown.recheckRows |= rowBit(r);
        break;
      }
    }
  }
}

std::string TerminalRenderer::restoreModes() const {
  std::string out;
  if (charset_ != Charset::cp437) return out;
  out += wrapOn;
  if (doorWay_) out += doorWayOff;
  return out;
}

ColourMode TerminalRenderer::modeFor(std::string_view term, std::string_view colorTerm) {
  // The Linux console shows neither 256 colours nor RGB faithfully, whatever the environment says.
  if (term.starts_with("linux")) return ColourMode::sgr16;
  if (colorTerm == "truecolor" || colorTerm == "24bit") return ColourMode::trueColour;
  return ColourMode::xterm256;
}

/// One row as the terminal shows it, with the terminal's cursor and SGR state:
/// all that painting a row reads and changes, small enough to copy for trying
/// the row's paint more than one way.
struct TerminalRenderer::RowView {
  int row;
  std::array<Cell, screenColumns> cells;  ///< the row as shown; unknown unless `known`
  bool known;
  std::optional<Position> cursor;
  std::optional<std::uint8_t> attr;
};

void TerminalRenderer::paint(TerminalView& shown, const Grid& model, Position cursor, bool cursorVisible,
                             RowMask changedRows, std::string& out) const {
  RowMask rows = (changedRows | shown.staleRows | shown.recheckRows) & allRows;
  shown.recheckRows = 0;
  // In code page 437 the frame is painted as the bytes drawn for its cells.
  Grid drawnFrame;
  bool translate = charset_ == Charset::cp437;
  if (translate) {
    if (!shown.wrapOff) {
      out += wrapOff;
      shown.wrapOff = true;
    }
    // Every row: the screen erase weighs the rows not painted as well.
    for (int r = 1; r <= screenRows; ++r) {
      for (int c = 1; c <= screenColumns; ++c) {
        Cell cell = model.at(r, c);
        cell.ch = drawn_[cell.ch];
        drawnFrame.at(r, c) = cell;
      }
    }
  }
  const Grid& next = translate ? drawnFrame : model;
  // A cursor that is to hide goes first, so that it never travels along the cells written.
  if (!cursorVisible && shown.cursorVisible != false) {
    out += hideCursor;
    shown.cursorVisible = false;
  }
  std::optional<std::uint8_t> erase =
      std::popcount(rows) * 2 < screenRows ? std::nullopt : screenErase(shown, next, rows);
  if (!erase) {
    paintFrame(shown, next, rows, cursor, cursorVisible, out);
    return;
  }
  // Erasing the screen first may cost less, as every blank of the erase's
  // background then shows already; both ways are tried.
  TerminalView erased = shown;
  std::string viaErase;
  selectBlank(erased.attr, *erase, viaErase);
  viaErase += eraseScreen;
  erased.grid.clearRows(1, screenRows, Cell{' ', *erased.attr});
  erased.staleRows = 0;
  // CTerm and ANSI.SYS home the cursor on this erase, other terminals leave it.
  if (charset_ == Charset::cp437) erased.cursor.reset();
  paintFrame(erased, next, allRows, cursor, cursorVisible, viaErase);
  std::size_t start = out.size();
  paintFrame(shown, next, rows, cursor, cursorVisible, out);
  if (viaErase.size() < out.size() - start) {
    out.resize(start);
    out += viaErase;
    shown = erased;
  }
}

void TerminalRenderer::paintFrame(TerminalView& shown, const Grid& next, RowMask rows, Position cursor,
                                  bool cursorVisible, std::string& out) const {
  std::string scratch;  // the ways a row's paint is tried, reused row after row
  for (int r = 1; r <= screenRows; ++r) {
    if ((rows & rowBit(r)) == 0) continue;
    RowView row{r, {}, (shown.staleRows & rowBit(r)) == 0, shown.cursor, shown.attr};
    for (int c = 1; c <= screenColumns; ++c) row.cells[c - 1] = std::as_const(shown.grid).at(r, c);
    paintRow(row, next, out, scratch);
    for (int c = 1; c <= screenColumns; ++c) shown.grid.at(r, c) = row.cells[c - 1];
    shown.staleRows &= ~rowBit(r);
    shown.cursor = row.cursor;
    shown.attr = row.attr;
  }
  if (!cursorVisible) return;
  if (shown.cursor != cursor) {
    bool known = (shown.staleRows & rowBit(cursor.row)) == 0;
    appendMove(out, shown.cursor, shown.attr, known ? &std::as_const(shown.grid).at(cursor.row, 1) : nullptr, cursor,
               glyphs_.data(), charset_ == Charset::utf8);
  }
  shown.cursor = cursor;
  if (shown.cursorVisible != true) {
    out += showCursor;
    shown.cursorVisible = true;
  }
}

// Cell by cell, or erasing to the row's end from the first cell of a run of
// blanks that does not show yet and writing what the erase took that should
// stay; whichever costs fewest bytes. `scratch` holds the ways tried.
void TerminalRenderer::paintRow(RowView& row, const Grid& next, std::string& out, std::string& scratch) const {
  const RowView before = row;
  std::size_t start = out.size();
  paintCells(row, next, 1, screenColumns, out);
  row.known = true;
  std::size_t best = out.size() - start;
  for (int first = 1; first <= screenColumns;) {
    const Cell& blank = next.at(before.row, first);
    if (!isBlank(blank.ch)) {
      ++first;
      continue;
    }
    int background = backgroundOf(blank.attr);
    int last = first;
    while (last < screenColumns && isBlank(next.at(before.row, last + 1).ch) &&
           backgroundOf(next.at(before.row, last + 1).attr) == background)
      ++last;
    int differs = first;
    while (differs <= last && before.known && looksSame(before.cells[differs - 1], next.at(before.row, differs)))
      ++differs;
    // An erase costs three bytes and more: it can pay only where it saves
    // writing more blanks of its background than that.
    int saved = 0;
    for (int c = differs; differs <= last && c <= screenColumns && saved <= 3; ++c) {
      const Cell& cell = next.at(before.row, c);
      if (isBlank(cell.ch) && backgroundOf(cell.attr) == background &&
          !(before.known && looksSame(before.cells[c - 1], cell)))
        ++saved;
    }
    if (differs <= last && saved > 3) {
      RowView trial = before;
      scratch.clear();
      paintCells(trial, next, 1, first - 1, scratch);
      // Anywhere from the run's start to its first cell not shown yet erases
      // the same; a cursor already there saves the move.
      int from = differs;
      if (trial.cursor && trial.cursor->row == trial.row && trial.cursor->column >= first &&
          trial.cursor->column < differs)
        from = trial.cursor->column;
      eraseRowFrom(trial, from, blank.attr, scratch);
      trial.known = true;  // every cell is written or erased now
      paintCells(trial, next, from, screenColumns, scratch);
      if (scratch.size() < best) {
        out.resize(start);
        out += scratch;
        best = scratch.size();
        row = trial;
      }
    }
    first = last + 1;
  }
}

void TerminalRenderer::paintCells(RowView& row, const Grid& next, int from, int to, std::string& out) const {
  for (int c = from; c <= to; ++c) {
    const Cell& cell = next.at(row.row, c);
    if (row.known && looksSame(row.cells[c - 1], cell)) continue;
    writeCell(row, c, cell, out);
  }
}

void TerminalRenderer::writeCell(RowView& row, int column, const Cell& cell, std::string& out) const {
  Position at{row.row, column};
  // Writing the bottom-right cell scrolls a terminal that wraps at once; an
  // erase of a blank there does not.
  if (charset_ == Charset::cp437 && isBlank(cell.ch) && at == Position{screenRows, screenColumns}) {
    eraseRowFrom(row, column, cell.attr, out);
    return;
  }
  if (row.cursor != at)
    appendMove(out, row.cursor, row.attr, row.known ? row.cells.data() : nullptr, at, glyphs_.data(),
               charset_ == Charset::utf8);
  // A blank takes the foreground and blink set already: they do not show.
  std::uint8_t attr = cell.attr;
  if (isBlank(cell.ch) && row.attr) attr = static_cast<std::uint8_t>((*row.attr & 0x8F) | (cell.attr & 0x70));
  if (row.attr != attr) {
    appendAttribute(out, row.attr, attr);
    row.attr = attr;
  }
  const Glyph& glyph = glyphs_[cell.ch];
  out.append(glyph.bytes, glyph.length);
  row.cells[column - 1] = Cell{cell.ch, attr};
  // After column 80 terminals differ (wrap pending, wrapped, or column 81
  // on a wider one): the next move is absolute. So after a control-range
  // glyph sent raw: a terminal that does not draw it stays where it was,
  // and only this cell is lost, not the rest of the row.
  if (column < screenColumns && !sentRawControl(glyph)) {
    row.cursor = Position{row.row, column + 1};
  } else {
    row.cursor.reset();
  }
}

bool TerminalRenderer::sentRawControl(const Glyph& glyph) const {
  auto first = static_cast<std::uint8_t>(glyph.bytes[0]);
  // CTerm, known by DoorWay mode, draws them all.
  return charset_ == Charset::cp437 && !doorWay_ && glyph.length == 1 && (first < 0x20 || first == 0x7F);
}

void TerminalRenderer::eraseRowFrom(RowView& row, int column, std::uint8_t blank, std::string& out) const {
  Position at{row.row, column};
  if (row.cursor != at)
    appendMove(out, row.cursor, row.attr, row.known ? row.cells.data() : nullptr, at, glyphs_.data(),
               charset_ == Charset::utf8);
  row.cursor = at;
  selectBlank(row.attr, blank, out);
  out += eraseToRowEnd;
  for (int c = column; c <= screenColumns; ++c) row.cells[c - 1] = Cell{' ', *row.attr};
}

// An erase saves a byte or more at each cell it blanks that a paint would
// have to write, and costs as much at each cell that shows right already but
// is not a blank of its background; the background that saves most is taken.
std::optional<std::uint8_t> TerminalRenderer::screenErase(const TerminalView& shown, const Grid& next,
                                                          RowMask rows) const {
  std::array<int, 8> saved{};       // cells to write that are blanks of each background
  std::array<int, 8> keptBlanks{};  // cells shown right already that are blanks of each background
  int kept = 0;                     // cells shown right already
  for (int r = 1; r <= screenRows; ++r) {
    bool painted = (rows & rowBit(r)) != 0;
    bool stale = (shown.staleRows & rowBit(r)) != 0;
    for (int c = 1; c <= screenColumns; ++c) {
      const Cell& cell = next.at(r, c);
      bool showsAlready = !stale && (!painted || looksSame(shown.grid.at(r, c), cell));
      kept += showsAlready;
      if (!isBlank(cell.ch)) continue;
      auto background = static_cast<std::size_t>(backgroundOf(cell.attr));
      (showsAlready ? keptBlanks : saved)[background] += 1;
    }
  }
  int best = 0;
  for (int b = 1; b < 8; ++b)
    if (saved[b] + keptBlanks[b] > saved[best] + keptBlanks[best]) best = b;
  // The erase itself and the SGR before it.
  constexpr int eraseCost = 16;
  if (saved[best] <= kept - keptBlanks[best] + eraseCost) return std::nullopt;
  return static_cast<std::uint8_t>(0x07 | best << 4);
}

void TerminalRenderer::selectBlank(std::optional<std::uint8_t>& attr, std::uint8_t blank, std::string& out) const {
  std::uint8_t to = blank;
  if (attr) to = static_cast<std::uint8_t>((*attr & 0x8F) | (blank & 0x70));
  appendAttribute(out, attr, to);
  attr = to;
}

void TerminalRenderer::appendAttribute(std::string& out, std::optional<std::uint8_t> from, std::uint8_t to) const {
  if (from == to) return;
  // Unknown: -1. ANSI-BBS terminals know no SGR 22 or 25: bright or blink goes off by a reset.
  int old = from ? *from : -1;
  if (charset_ == Charset::cp437 && old >= 0 && (((old & 0x08) && !(to & 0x08)) || ((old & 0x80) && !(to & 0x80))))
    old = -1;
  std::size_t start = out.size();
  out += csi;
  auto separate = [&out, start] {
    if (out.size() > start + csi.size()) out += ';';
  };
  int foreground = to & 0x0F;
  int background = (to >> 4) & 0x07;
  bool blink = (to & 0x80) != 0;
  // After a reset the terminal draws its default colours, plain: nothing of
  // the old attribute can be kept.
  int oldForeground = old >= 0 ? (old & 0x0F) : -1;
  int oldBackground = old >= 0 ? ((old >> 4) & 0x07) : -1;
  bool oldBlink = old >= 0 && (old & 0x80) != 0;
  if (old < 0) out += '0';
  if (mode_ == ColourMode::sgr16) {
    bool bright = foreground >= 8;
    bool oldBright = oldForeground >= 8;
    if (bright != oldBright) {
      separate();
      out += bright ? "1" : "22";
    }
    if (oldForeground < 0 || (foreground & 7) != (oldForeground & 7)) {
      separate();
      appendColour(out, foreground, false);
    }
  } else if (foreground != oldForeground) {
    separate();
    appendColour(out, foreground, false);
  }
  if (background != oldBackground) {
    separate();
    appendColour(out, background, true);
  }
  if (blink != oldBlink) {
    separate();
    out += blink ? "5" : "25";
  }
  out += 'm';
}

void TerminalRenderer::appendColour(std::string& out, int colour, bool background) const {
  switch (mode_) {
    case ColourMode::trueColour: {
      const Rgb& rgb = vgaPalette[static_cast<std::size_t>(colour)];
      out += background ? "48;2;" : "38;2;";
      appendNumber(out, rgb.r);
      out += ';';
      appendNumber(out, rgb.g);
      out += ';';
      appendNumber(out, rgb.b);
      break;
    }
    case ColourMode::xterm256:
      out += background ? "48;5;" : "38;5;";
      appendNumber(out, xtermIndex[static_cast<std::size_t>(colour)]);
      break;
    case ColourMode::sgr16:
      appendNumber(out, (background ? 40 : 30) + ansiIndex[static_cast<std::size_t>(colour & 7)]);
      break;
  }
}
