// The terminal's view of the screen model: from what the terminal shows now and
// the next frame, the bytes that make it show the frame, and nothing more.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "console/Grid.h"

/// How colours are sent: 24-bit RGB, xterm's 256 indices, or the 16 SGR colours.
enum class ColourMode { trueColour, xterm256, sgr16 };

/// What the terminal shows, as far as the bytes sent to it tell.
struct TerminalView {
  /// The cells it shows; rows in `staleRows` show something unknown instead.
  /// A blank may be kept with another foreground than the model's: it looks the same.
  Grid grid;
  RowMask staleRows = allRows;
  /// Where its cursor stands, when known.
  std::optional<Position> cursor;
  /// Whether its cursor shows, when known.
  std::optional<bool> cursorVisible;
  /// The attribute its current SGR state draws with, when known.
  std::optional<std::uint8_t> attr;

  /// Forgets everything, as after the terminal was resized or written over.
  void forget() { *this = TerminalView{}; }
};

/// Builds the escape sequences for one colour mode.
class TerminalRenderer {
 public:
  explicit TerminalRenderer(ColourMode mode);
  /// The colour mode that suits a terminal of these TERM and COLORTERM values.
  static ColourMode modeFor(std::string_view term, std::string_view colorTerm);

  /// Appends to `out` the bytes that turn `shown` into `next` with the cursor
  /// at `cursor` (moved there only when it is to show), and updates `shown`
  /// to match. Only rows in `changedRows` or stale in `shown` are looked at.
  /// A blank counts as shown when a blank of its background is (its foreground
  /// and blink cannot be seen); row tails and the whole screen may be erased,
  /// always with the background set by an explicit SGR first. The cursor is
  /// hidden or shown only when that is to change.
  void paint(TerminalView& shown, const Grid& next, Position cursor, bool cursorVisible, RowMask changedRows,
             std::string& out) const;
  /// Appends the SGR sequence that turns attribute `from` (unknown: nothing
  /// assumed) into `to`; nothing when they are equal.
  void appendAttribute(std::string& out, std::optional<std::uint8_t> from, std::uint8_t to) const;

 private:
  struct RowView;
  /// Paints `rows` of `next` and then the cursor, onto what `shown` holds.
  void paintFrame(TerminalView& shown, const Grid& next, RowMask rows, Position cursor, bool cursorVisible,
                  std::string& out) const;
  /// Paints one row the cheapest way found: cell by cell, or erasing from one of its blank runs on.
  void paintRow(RowView& row, const Grid& next, std::string& out, std::string& scratch) const;
  /// Writes the cells of columns `from` to `to` that do not show yet.
  void paintCells(RowView& row, const Grid& next, int from, int to, std::string& out) const;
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

  /// One glyph's UTF-8 bytes (at most three: every glyph lies in the first plane).
  struct Glyph {
    char bytes[3];
    std::uint8_t length;
  };
  ColourMode mode_;                  ///< how colours are sent
  std::array<Glyph, 256> glyphs_{};  ///< Cp437's glyphs, kept at hand for the cells
};
