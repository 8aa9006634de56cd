// A screen as text: UTF-8 glyphs with the SGR colours of the terminal
// renderer, glyphs alone, or each cell in hex.
#pragma once

#include <string>

#include "console/Grid.h"
#include "console/TerminalRenderer.h"

namespace PagePreview {

/// The 25 rows as glyphs, each row with an SGR sequence at every change of
/// attribute (from a reset at its start) and a reset at its end, then a line end.
std::string colourText(const Grid& grid, ColourMode mode);

/// The 25 rows of 80 glyphs, each with a line end.
std::string plainText(const Grid& grid);

/// The 25 rows of 80 cells, each cell as four hex digits, byte then
/// attribute, each row with a line end: a form tests can compare exactly.
std::string cellsText(const Grid& grid);

/// A grid read back from `cellsText`; nothing but that form is accepted.
bool parseCells(const std::string& text, Grid& grid);

}  // namespace PagePreview
