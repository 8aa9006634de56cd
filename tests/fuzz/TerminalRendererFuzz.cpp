// Fuzzes the renderer with any sequence of frames painted onto a terminal
// that shows something unknown: its bytes, applied to libvterm, must make the
// terminal show each frame's glyphs, colours and blink, and its cursor where
// and when the frame wants it; no control byte but ESC, CR, LF and BS is sent.
//
// Input: the colour mode (0-2), the terminal's size (0: 25x80, 1: 30x100), up
// to 15 bytes that leave the terminal in some state, then up to 8 frames. A frame is a
// cursor row, column and visibility, a count of runs (0-15), and each run: a
// row, a column, an attribute, a length (0-31) and that many cell bytes,
// written on from that cell onward over a copy of the frame before.
#include <vterm.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzInput.h"
#include "console/Cp437.h"
#include "console/TerminalRenderer.h"

namespace {

// --- Adapter: the renderer painting frames into an emulated terminal. ---

/// An emulated terminal and what it was told.
class Emulator {
 public:
  Emulator(int rows, int columns) : vterm_(vterm_new(rows, columns), &vterm_free) {
    vterm_set_utf8(vterm_.get(), 1);
    screen_ = vterm_obtain_screen(vterm_.get());
    state_ = vterm_obtain_state(vterm_.get());
    static const VTermScreenCallbacks callbacks = {
        .damage = nullptr,
        .moverect = nullptr,
        .movecursor = nullptr,
        .settermprop = &Emulator::termProp,
        .bell = nullptr,
        .resize = nullptr,
        .sb_pushline = nullptr,
        .sb_popline = nullptr,
    };
    vterm_screen_set_callbacks(screen_, &callbacks, this);
    vterm_screen_reset(screen_, 1);
  }
  void apply(std::string_view bytes) { vterm_input_write(vterm_.get(), bytes.data(), bytes.size()); }
  VTermScreenCell cell(int row, int column) const {
    VTermScreenCell cell;
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
    return cell;
  }
  Position cursor() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(state_, &pos);
    return {pos.row + 1, pos.col + 1};
  }
  bool cursorVisible() const { return cursorVisible_; }

 private:
  static int termProp(VTermProp prop, VTermValue* value, void* user) {
    if (prop == VTERM_PROP_CURSORVISIBLE) static_cast<Emulator*>(user)->cursorVisible_ = value->boolean != 0;
    return 1;
  }
  std::unique_ptr<VTerm, decltype(&vterm_free)> vterm_;
  VTermScreen* screen_;
  VTermState* state_;
  bool cursorVisible_ = true;
};

/// One frame of the model.
struct Frame {
  Grid grid;
  Position cursor;
  bool cursorVisible = false;
  RowMask written = 0;  ///< rows the runs wrote, changed or not
};

/// The bytes that bring the terminal from `shown` to `frame`.
std::string paint(const TerminalRenderer& renderer, TerminalView& shown, const Frame& frame) {
  std::string out;
  renderer.paint(shown, frame.grid, frame.cursor, frame.cursorVisible, frame.written, out);
  return out;
}

// --- Oracle ---

// The VGA palette, the xterm-256 colour nearest each entry, and the SGR
// colour number of each PC colour (0-7).
constexpr std::array<std::uint32_t, 16> vga = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                               0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                               0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
constexpr std::array<int, 16> xterm = {16, 19, 34, 37, 124, 127, 130, 248, 240, 63, 83, 87, 203, 207, 227, 231};
constexpr std::array<int, 8> sgr = {0, 4, 2, 6, 1, 5, 3, 7};

/// Whether the emulator's colour is PC colour `pc` in `mode` (for the 16-colour
/// mode only the low three bits; brightness is checked as bold).
bool showsColour(const VTermColor& colour, int pc, ColourMode mode) {
  switch (mode) {
    case ColourMode::trueColour:
      return VTERM_COLOR_IS_RGB(&colour) &&
             (std::uint32_t{colour.rgb.red} << 16 | std::uint32_t{colour.rgb.green} << 8 | colour.rgb.blue) ==
                 vga[static_cast<std::size_t>(pc)];
    case ColourMode::xterm256:
      return VTERM_COLOR_IS_INDEXED(&colour) && colour.indexed.idx == xterm[static_cast<std::size_t>(pc)];
    case ColourMode::sgr16:
      return VTERM_COLOR_IS_INDEXED(&colour) && colour.indexed.idx == sgr[static_cast<std::size_t>(pc & 7)];
  }
  return false;
}

void checkBytes(std::string_view bytes) {
  for (unsigned char b : bytes) {
    bool control = b < 0x20 || b == 0x7F;
    require(!control || b == 0x1B || b == '\r' || b == '\n' || b == '\b', "no control byte but ESC, CR, LF, BS");
  }
}

void checkShows(const Emulator& terminal, const Frame& frame, ColourMode mode) {
  for (int r = 1; r <= screenRows; ++r) {
    for (int c = 1; c <= screenColumns; ++c) {
      const Cell& want = frame.grid.at(r, c);
      VTermScreenCell got = terminal.cell(r, c);
      char32_t glyph = got.chars[0] == 0 ? U' ' : got.chars[0];  // an erased cell shows a blank
      require(glyph == Cp437::codePoint(want.ch), "each cell shows its byte's glyph");
      require(got.chars[1] == 0 && got.width == 1, "each glyph is one character, one column wide");
      int foreground = want.attr & 0x0F;
      int background = (want.attr >> 4) & 0x07;
      require(showsColour(got.bg, background, mode), "each cell shows its background");
      // A blank shows only its background: its foreground, brightness and
      // blink cannot be seen, so they are free.
      if (Cp437::codePoint(want.ch) != U' ') {
        require(showsColour(got.fg, foreground, mode), "each cell shows its foreground");
        bool bright = mode == ColourMode::sgr16 && foreground >= 8;
        require(got.attrs.bold == bright, "bold only as the bright half of the 16 colours");
        require(got.attrs.blink == ((want.attr & 0x80) != 0), "each cell blinks when its attribute says so");
      }
      require(!got.attrs.reverse && !got.attrs.underline && !got.attrs.italic && !got.attrs.strike,
              "nothing left of the terminal's earlier graphics state");
    }
  }
  require(terminal.cursorVisible() == frame.cursorVisible, "the cursor shows only when the frame wants it");
  if (frame.cursorVisible)
    require(terminal.cursor() == frame.cursor, "a cursor that shows stands where the frame puts it");
}

// --- The input taken apart. ---

constexpr int maxFrames = 8;

/// Leaves the terminal in one of many states it may have been left in.
std::string unknownState(FuzzInput& input) {
  static constexpr std::array<std::string_view, 16> pieces = {
      "\x1b[1m",          "\x1b[5m",   "\x1b[7m",   "\x1b[4m", "\x1b[3m",     "\x1b[31;44m", "\x1b[38;5;200m",
      "\x1b[48;2;1;2;3m", "\x1b[?25l", "\x1b[?25h", "\x1b[H",  "\x1b[12;40H", "\x1b[25;80H", "junk",
      "\xe2\x96\x88",     "\r\n"};
  std::string bytes;
  int count = input.number(0, 15);
  for (int i = 0; i < count; ++i) bytes += pieces[input.byte() % pieces.size()];
  return bytes;
}

Frame nextFrame(FuzzInput& input, const Frame& before) {
  Frame frame = before;
  frame.written = 0;
  frame.cursor = {input.number(1, screenRows), input.number(1, screenColumns)};
  int runs = input.byte();
  frame.cursorVisible = (runs & 0x80) != 0;
  for (int i = 0; i < (runs & 0x0F); ++i) {
    int row = input.number(1, screenRows);
    int column = input.number(1, screenColumns);
    auto attr = input.byte();
    for (unsigned char ch : input.take(static_cast<std::size_t>(input.number(0, 31)))) {
      frame.grid.at(row, column) = Cell{ch, attr};
      frame.written |= rowBit(row);
      if (++column > screenColumns) {
        column = 1;
        if (++row > screenRows) break;
      }
    }
  }
  return frame;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput input(data, size);
  static constexpr std::array<ColourMode, 3> modes = {ColourMode::trueColour, ColourMode::xterm256, ColourMode::sgr16};
  ColourMode mode = modes[static_cast<std::size_t>(input.number(0, 2))];
  bool wide = input.byte() & 1;
  Emulator terminal(wide ? 30 : 25, wide ? 100 : 80);
  terminal.apply(unknownState(input));

  TerminalRenderer renderer(mode);
  TerminalView shown;  // nothing known of what the terminal shows
  Frame frame;
  frame.written = allRows;
  // Eight frames are enough to reach every state of the view; more would
  // only slow each run.
  for (int i = 0; i < maxFrames && (i == 0 || !input.empty()); ++i) {
    Frame next = nextFrame(input, frame);
    if (i == 0) next.written = allRows;
    std::string bytes = paint(renderer, shown, next);
    checkBytes(bytes);
    terminal.apply(bytes);
    checkShows(terminal, next, mode);
    frame = next;
  }
  return 0;
}
