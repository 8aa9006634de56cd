// Fuzzes the renderer with any sequence of frames painted onto a terminal
// that shows something unknown: its bytes, applied to libvterm, must make the
// terminal show each frame's glyphs, colours and blink, and its cursor where
// and when the frame wants it; no control byte but ESC, CR, LF and BS is sent.
// In code page 437 the bytes first pass a model of a CTerm, which takes every
// byte as its glyph, NUL as DoorWay's prefix once DoorWay is on, and ANSI-BBS
// sequences only: any byte that would act there, and any other sequence or
// SGR code, is a finding; ESC [ 2 J homes the cursor, as on a CTerm.
//
// Input: the colour mode and profile (a byte: modulo 3 the mode, then
// divided by 3, modulo 3: UTF-8, code page 437, code page 437 in DoorWay mode
// from the start), the terminal's size (0: 25x80, 1: 30x100), up to 15 bytes
// that leave the terminal in some state, then up to 8 frames. A frame is a
// cursor row, column and visibility, a count of runs (0-15, bit 6 switching
// DoorWay on before the frame), and each run: a row, a column, an attribute,
// a length (0-31) and that many cell bytes, written on from that cell onward
// over a copy of the frame before.
#include <vterm.h>

#include <algorithm>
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
  RowMask written = 0;        ///< rows the runs wrote, changed or not
  bool doorWayFirst = false;  ///< DoorWay mode is switched on before the frame
};

/// The bytes that bring the terminal from `shown` to `frame`.
std::string paint(TerminalRenderer& renderer, TerminalView& shown, const Frame& frame) {
  std::string out;
  if (frame.doorWayFirst) renderer.enableDoorWay(shown, out);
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

/// The bytes a CTerm shows a code page 437 cell byte as: 0 and 255 blank, the
/// eight that act as themselves in DoorWay mode, otherwise as a look-alike.
std::uint8_t expectedGlyph(std::uint8_t ch, bool doorWay) {
  struct Rule {
    std::uint8_t byte;
    std::uint8_t without;
  };
  static constexpr std::array<Rule, 9> rules = {{{0x00, ' '},
                                                 {0xFF, ' '},
                                                 {0x07, 0xF9},
                                                 {0x08, 0xDB},
                                                 {0x09, 'o'},
                                                 {0x0A, 0xDB},
                                                 {0x0C, 0x0B},
                                                 {0x0D, 0x0E},
                                                 {0x1B, 0x11}}};
  for (const Rule& rule : rules)
    if (rule.byte == ch) return doorWay && ch != 0x00 && ch != 0xFF ? ch : rule.without;
  return ch;
}

bool isSgrCodeOfAnsiBbs(int code) {
  return code == 0 || code == 1 || code == 5 || (code >= 30 && code <= 37) || (code >= 40 && code <= 47);
}

/// What a CTerm makes of the renderer's bytes, for libvterm: glyphs in UTF-8,
/// DoorWay's prefix taken, ESC [ 2 J homing the cursor; every check on the
/// bytes of the profile on the way.
std::string throughCterm(std::string_view bytes, bool& doorWay) {
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    auto b = static_cast<unsigned char>(bytes[i]);
    if (b == 0x1B) {
      require(i + 1 < bytes.size() && bytes[i + 1] == '[', "every ESC starts a CSI sequence");
      std::size_t j = i + 2;
      while (j < bytes.size() && bytes[j] >= 0x30 && bytes[j] <= 0x3F) ++j;
      require(j < bytes.size(), "no sequence is cut off at the end of a paint");
      std::string_view params = bytes.substr(i + 2, j - i - 2);
      char final = bytes[j];
      std::string_view sequence = bytes.substr(i, j + 1 - i);
      bool numbers = params.find_first_not_of("0123456789;") == std::string_view::npos;
      if (final == 'm') {
        require(numbers && !params.empty(), "SGR has its parameters");
        int code = 0;
        for (std::size_t k = 0; k <= params.size(); ++k) {
          if (k == params.size() || params[k] == ';') {
            require(isSgrCodeOfAnsiBbs(code), "SGR codes of ANSI-BBS only: 0, 1, 5, 30-37, 40-47");
            code = 0;
          } else {
            code = code * 10 + (params[k] - '0');
          }
        }
        out += sequence;
      } else if (final == 'H') {
        require(numbers && std::count(params.begin(), params.end(), ';') <= 1, "CUP with a row and a column");
        out += sequence;
      } else if (sequence == "\x1b[2J") {
        out += "\x1b[2J\x1b[H";
      } else if (sequence == "\x1b[=255h") {
        doorWay = true;
      } else {
        require(sequence == "\x1b[K" || sequence == "\x1b[?25l" || sequence == "\x1b[?25h" || sequence == "\x1b[?7l",
                "no sequence but CUP, EL, ED, SGR, cursor hide and show, wrap off and DoorWay on");
        out += sequence;
      }
      i = j;
    } else if (b == 0x00 && doorWay) {
      require(i + 1 < bytes.size(), "a DoorWay NUL has its byte");
      out += Cp437::glyph(static_cast<std::uint8_t>(bytes[++i]));
    } else {
      require(b != 0x00 && b != 0x07 && b != 0x08 && b != 0x09 && b != 0x0A && b != 0x0C && b != 0x0D,
              "no byte that a CTerm acts on");
      out += Cp437::glyph(b);
    }
  }
  return out;
}

void checkBytes(std::string_view bytes) {
  for (unsigned char b : bytes) {
    bool control = b < 0x20 || b == 0x7F;
    require(!control || b == 0x1B || b == '\r' || b == '\n' || b == '\b', "no control byte but ESC, CR, LF, BS");
  }
}

/// `cp437`: the frame as a CTerm shows it, in DoorWay mode when `doorWay`.
void checkShows(const Emulator& terminal, const Frame& frame, ColourMode mode, bool cp437, bool doorWay) {
  for (int r = 1; r <= screenRows; ++r) {
    for (int c = 1; c <= screenColumns; ++c) {
      Cell want = frame.grid.at(r, c);
      if (cp437) want.ch = expectedGlyph(want.ch, doorWay);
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
  frame.doorWayFirst = (runs & 0x40) != 0;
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
  int choice = input.byte();
  ColourMode mode = modes[static_cast<std::size_t>(choice % 3)];
  int profile = choice / 3 % 3;
  bool cp437 = profile != 0;
  bool wide = input.byte() & 1;
  Emulator terminal(wide ? 30 : 25, wide ? 100 : 80);
  terminal.apply(unknownState(input));

  TerminalRenderer renderer(mode, cp437 ? Charset::cp437 : Charset::utf8, profile == 2);
  bool ctermDoorWay = profile == 2;  // what the CTerm model was told
  TerminalView shown;                // nothing known of what the terminal shows
  Frame frame;
  frame.written = allRows;
  // Eight frames are enough to reach every state of the view; more would
  // only slow each run.
  for (int i = 0; i < maxFrames && (i == 0 || !input.empty()); ++i) {
    Frame next = nextFrame(input, frame);
    if (i == 0) next.written = allRows;
    std::string bytes = paint(renderer, shown, next);
    if (cp437) {
      terminal.apply(throughCterm(bytes, ctermDoorWay));
      require(ctermDoorWay == renderer.doorWay(), "DoorWay mode is on exactly when the renderer says so");
      checkShows(terminal, next, ColourMode::sgr16, true, ctermDoorWay);
    } else {
      checkBytes(bytes);
      terminal.apply(bytes);
      checkShows(terminal, next, mode, false, false);
    }
    frame = next;
  }
  return 0;
}
