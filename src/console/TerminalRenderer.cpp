// The terminal's view of the screen model. The sequences sent:
//   ESC [ r ; c H    cursor to (r, c)          ESC [ n A/B/C/D  cursor up/down/right/left n
//   CR, LF, BS       column 1, down one, left one (output is sent raw, so LF only moves down)
//   ESC [ ... m      SGR: 0 reset, 5/25 blink on/off, 1/22 bright on/off (16-colour mode),
//                    38;2;r;g;b and 48;2;r;g;b, 38;5;n and 48;5;n, 30-37 and 40-47
//   ESC [ ? 25 l/h   hide/show the cursor
// and every cell as the UTF-8 glyph of its code page 437 byte.
#include "console/TerminalRenderer.h"

#include <algorithm>
#include <array>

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

// Ways to move along one row.
enum class Along { none, forward, rewrite, back, backspace, home, homeForward, homeRewrite };

/// The bytes that writing the cells (row, from .. to-1) again would take, or
/// -1 where they cannot simply be written again (another attribute, unknown
/// cells) or it would not pay.
int rewriteCost(const TerminalView& shown, int row, int from, int to, int limit) {
  if (!shown.attr || (shown.staleRows & rowBit(row)) != 0 || to - from > limit) return -1;
  int cost = 0;
  for (int c = from; c < to; ++c) {
    const Cell& cell = shown.grid.at(row, c);
    if (cell.attr != *shown.attr) return -1;
    cost += static_cast<int>(Cp437::glyph(cell.ch).size());
  }
  return cost;
}

void appendRewrite(std::string& out, const TerminalView& shown, int row, int from, int to) {
  for (int c = from; c < to; ++c) out += Cp437::glyph(shown.grid.at(row, c).ch);
}

}  // namespace

ColourMode TerminalRenderer::modeFor(std::string_view term, std::string_view colorTerm) {
  // The Linux console shows neither 256 colours nor RGB faithfully, whatever the environment says.
  if (term.starts_with("linux")) return ColourMode::sgr16;
  if (colorTerm == "truecolor" || colorTerm == "24bit") return ColourMode::trueColour;
  return ColourMode::xterm256;
}

void TerminalRenderer::paint(TerminalView& shown, const Grid& next, Position cursor, bool cursorVisible,
                             RowMask changedRows, std::string& out) const {
  RowMask rows = (changedRows | shown.staleRows) & allRows;
  for (int r = 1; r <= screenRows; ++r) {
    if ((rows & rowBit(r)) == 0) continue;
    bool stale = (shown.staleRows & rowBit(r)) != 0;
    for (int c = 1; c <= screenColumns; ++c) {
      const Cell& cell = next.at(r, c);
      Cell& old = shown.grid.at(r, c);
      if (!stale && old == cell) continue;
      if (shown.cursorVisible != false) {
        // A cursor that shows would flicker along the cells being written.
        out += hideCursor;
        shown.cursorVisible = false;
      }
      if (shown.cursor != Position{r, c}) appendMove(out, shown, {r, c});
      appendAttribute(out, shown.attr, cell.attr);
      shown.attr = cell.attr;
      out += Cp437::glyph(cell.ch);
      old = cell;
      // After column 80 terminals differ (wrap pending, wrapped, or column 81
      // on a wider one): the next move is absolute.
      if (c < screenColumns) {
        shown.cursor = Position{r, c + 1};
      } else {
        shown.cursor.reset();
      }
    }
    shown.staleRows &= ~rowBit(r);
  }
  if (cursorVisible) {
    if (shown.cursor != cursor) appendMove(out, shown, cursor);
    shown.cursor = cursor;
    if (shown.cursorVisible != true) {
      out += showCursor;
      shown.cursorVisible = true;
    }
  } else if (shown.cursorVisible != false) {
    out += hideCursor;
    shown.cursorVisible = false;
  }
}

void TerminalRenderer::appendMove(std::string& out, const TerminalView& shown, Position to) {
  int best = absoluteCost(to);
  if (!shown.cursor) {
    appendAbsolute(out, to);
    return;
  }
  Position from = *shown.cursor;

  // Down by line feeds or ESC [ n B, up by ESC [ n A.
  int down = to.row - from.row;
  int verticalCost = down == 0 ? 0 : down > 0 ? std::min(down, relativeCost(down)) : relativeCost(-down);

  // Along the row, after the vertical move.
  Along along = Along::none;
  int alongCost = 0;
  int step = to.column - from.column;
  auto consider = [&](Along way, int cost) {
    if (cost >= 0 && (along == Along::none || cost < alongCost)) {
      along = way;
      alongCost = cost;
    }
  };
  if (step > 0) {
    consider(Along::forward, relativeCost(step));
    consider(Along::rewrite, rewriteCost(shown, to.row, from.column, to.column, relativeCost(step)));
  } else if (step < 0) {
    consider(Along::back, relativeCost(-step));
    consider(Along::backspace, -step);
    if (to.column == 1) {
      consider(Along::home, 1);
    } else {
      int forward = relativeCost(to.column - 1);
      consider(Along::homeForward, 1 + forward);
      int rewrite = rewriteCost(shown, to.row, 1, to.column, forward);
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
    case Along::rewrite: appendRewrite(out, shown, to.row, from.column, to.column); break;
    case Along::back: appendRelative(out, -step, 'D'); break;
    case Along::backspace: out.append(static_cast<std::size_t>(-step), '\b'); break;
    case Along::home: out += '\r'; break;
    case Along::homeForward:
      out += '\r';
      appendRelative(out, to.column - 1, 'C');
      break;
    case Along::homeRewrite:
      out += '\r';
      appendRewrite(out, shown, to.row, 1, to.column);
      break;
  }
}

void TerminalRenderer::appendAttribute(std::string& out, std::optional<std::uint8_t> from, std::uint8_t to) const {
  if (from == to) return;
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
  int oldForeground = from ? (*from & 0x0F) : -1;
  int oldBackground = from ? ((*from >> 4) & 0x07) : -1;
  bool oldBlink = from ? (*from & 0x80) != 0 : false;
  if (!from) out += '0';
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
