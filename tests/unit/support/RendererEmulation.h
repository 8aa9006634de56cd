// What the renderer tests' emulated terminals share: reading one control
// sequence from the renderer's bytes, and a view of a terminal known to show a grid.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/TerminalRenderer.h"

/// One sequence ESC [ ... final as an emulation reads it.
struct CsiSequence {
  char lead = 0;               ///< one of the leads it was allowed before the parameters; 0 when none
  std::vector<int> params{0};  ///< a missing parameter is 0
  bool anyDigit = false;       ///< whether any parameter had a digit
  char final = 0;              ///< the byte that ends it
  std::size_t end = 0;         ///< the offset just past it (past what was read, on a fault)
  std::string fault;           ///< why it is no sequence; empty when it is one
};

/// The sequence whose ESC is at `at` in `bytes`; `leads` are the bytes that
/// may stand between ESC [ and the parameters.
inline CsiSequence readCsi(std::string_view bytes, std::size_t at, std::string_view leads) {
  CsiSequence s;
  if (at + 1 >= bytes.size() || bytes[at + 1] != '[') {
    s.fault = "ESC without [";
    s.end = at + 1;
    return s;
  }
  std::size_t j = at + 2;
  if (j < bytes.size() && leads.find(bytes[j]) != std::string_view::npos) s.lead = bytes[j++];
  for (; j < bytes.size() && ((bytes[j] >= '0' && bytes[j] <= '9') || bytes[j] == ';'); ++j) {
    if (bytes[j] == ';') {
      s.params.push_back(0);
    } else {
      s.params.back() = s.params.back() * 10 + (bytes[j] - '0');
      s.anyDigit = true;
    }
  }
  if (j >= bytes.size()) {
    s.fault = "unfinished sequence";
    s.end = j;
    return s;
  }
  s.final = bytes[j];
  s.end = j + 1;
  return s;
}

/// A view that knows the terminal shows `grid` with the cursor at `cursor`,
/// hidden, in attribute 7.
inline TerminalView knownView(const Grid& grid, std::optional<Position> cursor) {
  TerminalView view;
  view.grid = grid;
  view.staleRows = 0;
  view.cursor = cursor;
  view.cursorVisible = false;
  view.attr = 7;
  return view;
}
