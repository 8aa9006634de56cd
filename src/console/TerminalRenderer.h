// The terminal's view of the screen model: from what the terminal shows now and
// the next frame, the bytes that make it show the frame, and nothing more; in
// UTF-8 for today's terminals or in code page 437 bytes for the BBS ones.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "console/Charset.h"
#include "console/Grid.h"

/// How colours are sent: 24-bit RGB, xterm's 256 indices, or the 16 SGR colours.
enum class ColourMode { trueColour, xterm256, sgr16 };

/// What the terminal shows, as far as the bytes sent to it tell.
struct TerminalView {
  /// The cells it shows, as the bytes of the glyphs it draws (in code page
  /// 437 the stand-in for a byte it cannot draw); rows in `staleRows` show
  /// something unknown instead. A blank may be kept with another foreground
  /// than the model's: it looks the same.
  Grid grid;
  RowMask staleRows = allRows;
  /// Known rows that the next paint looks at even where the model did not
  /// change them (some of their cells are now drawn another way).
  RowMask recheckRows = 0;
  /// Where its cursor stands, when known.
  std::optional<Position> cursor;
  /// Whether its cursor shows, when known.
  std::optional<bool> cursorVisible;
  /// The attribute its current SGR state draws with, when known.
  std::optional<std::uint8_t> attr;
  /// Whether its line wrap is known to be off (sent in code page 437 only).
  bool wrapOff = false;

  /// Forgets everything, as after the terminal was resized or written over.
  void forget() { *this = TerminalView{}; }
};

/// Builds the escape sequences for one colour mode and charset.
class TerminalRenderer {
 public:
  /// CTerm's DoorWay mode on: a NUL before a byte draws that byte's glyph.
  static constexpr std::string_view doorWayOn = "\x1b[=255h";
  /// DoorWay mode off again, for the bytes that hand the terminal back.
  static constexpr std::string_view doorWayOff = "\x1b[=255l";
  /// Line wrap on again (the code page 437 profile turns it off).
  static constexpr std::string_view wrapOn = "\x1b[?7h";

  /// A renderer for a UTF-8 terminal in `mode`, or, with `charset` code page
  /// 437, for an ANSI-BBS terminal: then glyphs go out as their own bytes,
  /// colours as the 16 SGR colours whatever `mode` says, and `doorWay` says
  /// whether the terminal has been put in CTerm's DoorWay mode already.
  explicit TerminalRenderer(ColourMode mode, Charset charset = Charset::utf8, bool doorWay = false);
  /// The colour mode that suits a terminal of these TERM and COLORTERM values.
  static ColourMode modeFor(std::string_view term, std::string_view colorTerm);

  /// Appends to `out` the bytes that turn `shown` into `model` with the cursor
  /// at `cursor` (moved there only when it is to show), and updates `shown`
  /// to match. Only rows in `changedRows`, or stale or to be rechecked in
  /// `shown`, are looked at.
  /// A blank counts as shown when a blank of its background is (its foreground
  /// and blink cannot be seen); row tails and the whole screen may be erased,
  /// always with the background set by an explicit SGR first. The cursor is
  /// hidden or shown only when that is to change.
  void paint(TerminalView& shown, const Grid& model, Position cursor, bool cursorVisible, RowMask changedRows,
             std::string& out) const;
  /// Appends the SGR sequence that turns attribute `from` (unknown: nothing
  /// assumed) into `to`; nothing when they are equal.
  void appendAttribute(std::string& out, std::optional<std::uint8_t> from, std::uint8_t to) const;

  /// The charset the glyphs go out in.
  Charset charset() const { return charset_; }
  /// Whether the terminal draws every byte through DoorWay mode.
  bool doorWay() const { return doorWay_; }
  /// Code page 437 only (nothing for UTF-8, or when on already): appends
  /// `doorWayOn` to `out`, and from now on draws the bytes that act on a
  /// terminal (NUL, BEL, BS, HT, LF, FF, CR, ESC) as their own glyphs; the
  /// rows of `shown` that hold a stand-in are looked at again by the next paint.
  void enableDoorWay(TerminalView& shown, std::string& out);
  /// The bytes that turn back the modes this renderer has set: line wrap
  /// and DoorWay mode in code page 437, nothing in UTF-8.
  std::string restoreModes() const;

  /// One glyph's bytes: UTF-8 (at most three: every glyph lies in the first
  /// plane), or one code page 437 byte, after a NUL in DoorWay mode.
  struct Glyph {
    char bytes[3];
    std::uint8_t length;
  };

 private:
  struct RowView;
  /// Paints `rows` of `next` and then the cursor, onto what `shown` holds.
  void paintFrame(TerminalView& shown, const Grid& next, RowMask rows, Position cursor, bool cursorVisible,
                  std::string& out) const;
  /// Paints one row the cheapest way found: cell by cell, or erasing from one of its blank runs on.
  void paintRow(RowView& row, const Grid& next, std::string& out, std::string& scratch) const;
  /// Writes the cells of columns `from` to `to` that do not show yet.
  void paintCells(RowView& row, const Grid& next, int from, int to, std::string& out) const;
  /// Whether `glyph` is a control byte sent as it is, which some terminals draw and some do not.
  bool sentRawControl(const Glyph& glyph) const;
  /// Moves the cursor to `column` and writes `cell` there.
  void writeCell(RowView& row, int column, const Cell& cell, std::string& out) const;
  /// Erases from `column` to the row's end in the background of attribute `blank`.
  void eraseRowFrom(RowView& row, int column, std::uint8_t blank, std::string& out) const;
  /// The attribute to erase the whole screen in before painting `rows` of
  /// `next`, when that may cost less than painting them over what is shown.
  std::optional<std::uint8_t> screenErase(const TerminalView& shown, const Grid& next, RowMask rows) const;
  /// Sets the background of attribute `blank` for a blank or an erase; the
  /// foreground and blink set already stay, as a blank shows neither.
  void selectBlank(std::optional<std::uint8_t>& attr, std::uint8_t blank, std::string& out) const;
  /// One colour's SGR parameters, foreground or background.
  void appendColour(std::string& out, int colour, bool background) const;

  /// Sets the bytes drawn and sent for every cell byte.
  void buildGlyphs();
  ColourMode mode_;                        ///< how colours are sent
  Charset charset_;                        ///< how glyphs are sent
  bool doorWay_;                           ///< DoorWay mode is on (code page 437 only)
  std::array<std::uint8_t, 256> drawn_{};  ///< the byte drawn for each cell byte
  std::array<Glyph, 256> glyphs_{};        ///< the bytes sent for each byte drawn
};
