// The terminal's view of the screen model: from what the terminal shows now and
// the next frame, the bytes that make it show the frame, and nothing more.
#pragma once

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
  explicit TerminalRenderer(ColourMode mode) : mode_(mode) {}
  /// The colour mode that suits a terminal of these TERM and COLORTERM values.
  static ColourMode modeFor(std::string_view term, std::string_view colorTerm);

  /// Appends to `out` the bytes that turn `shown` into `next` with the cursor
  /// at `cursor` (moved there only when it is to show), and updates `shown`
  /// to match. Only rows in `changedRows` or stale in `shown` are looked at.
  void paint(TerminalView& shown, const Grid& next, Position cursor, bool cursorVisible, RowMask changedRows,
             std::string& out) const;
  /// Appends the SGR sequence that turns attribute `from` (unknown: nothing
  /// assumed) into `to`; nothing when they are equal.
  void appendAttribute(std::string& out, std::optional<std::uint8_t> from, std::uint8_t to) const;
  /// Appends the cheapest bytes that move the cursor from `shown.cursor`
  /// (unknown: an absolute move) to `to`; cells of `to`'s row that `shown`
  /// knows may be written again instead of jumped over.
  static void appendMove(std::string& out, const TerminalView& shown, Position to);

 private:
  /// One colour's SGR parameters, foreground or background.
  void appendColour(std::string& out, int colour, bool background) const;
  ColourMode mode_;  ///< how colours are sent
};
