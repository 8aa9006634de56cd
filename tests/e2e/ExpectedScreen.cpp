// What the end-to-end tests expect a session's terminal to show, and the checks
// against it.
#include "ExpectedScreen.h"

#include <algorithm>
#include <sstream>

// The prompt's three entries meet without overlap: "Your Choice [" fills columns 52 to 64, the
// marker stands on 65 and "]" on 66. So each entry can be checked by itself on a finished screen.
std::vector<ShownText> menuTexts() {
  return {
      {2, 59, "Release No. 1", 8},
      {4, 66, "10/10/91", 8},
      {12, 56, "Words of the President", 9},
      {13, 56, "WareZ Update", 9},
      {14, 56, "Local R0d3nt Update", 9},
      {15, 56, "[VoRQ] Application Forms", 9},
      {10, 52, "Your Choice [", 12},
      {10, 66, "]", 12},
      {10, 65, "_", 14, 0, true},
  };
}

::testing::AssertionResult shows(const PtySession& session, const ShownText& expected) {
  // Stops at the first glyph that differs and reports that cell alone; an empty text passes.
  for (std::size_t i = 0; i < expected.text.size(); ++i) {
    int column = expected.column + static_cast<int>(i);
    // The cast keeps bytes from 0x80 up, such as 0xDB, as positive code page 437 values where char
    // is signed.
    ShownCell want{static_cast<std::uint8_t>(expected.text[i]), expected.foreground, expected.background,
                   expected.blink};
    ShownCell got = session.cell(expected.row, column);
    if (got != want)
      return ::testing::AssertionFailure() << "at (" << expected.row << ", " << column << ") of \"" << expected.text
                                           << "\": " << got << ", expected " << want << "\n"
                                           << session.dump() << session.colourDump();
  }
  return ::testing::AssertionSuccess();
}

ExpectedScreen::ExpectedScreen(ShownCell fill) : cells_(PtySession::rows * PtySession::columns, fill) {}

ExpectedScreen ExpectedScreen::asShown(const PtySession& session) {
  ExpectedScreen screen;
  for (int r = 1; r <= PtySession::rows; ++r)
    for (int c = 1; c <= PtySession::columns; ++c) screen.at(r, c) = session.cell(r, c);
  return screen;
}

std::string ExpectedScreen::rowText(int row) const {
  std::string glyphs;
  for (int c = 1; c <= PtySession::columns; ++c) glyphs += static_cast<char>(at(row, c).ch);
  return glyphs;
}

ExpectedScreen& ExpectedScreen::put(const ShownText& text) {
  // Later texts overwrite earlier ones. A text must fit its row: the cells lie row after row, so a
  // glyph for column 81 would land on column 1 of the next row.
  for (std::size_t i = 0; i < text.text.size(); ++i)
    at(text.row, text.column + static_cast<int>(i)) = {static_cast<std::uint8_t>(text.text[i]), text.foreground,
                                                       text.background, text.blink};
  return *this;
}

ExpectedScreen& ExpectedScreen::putMenu() {
  for (const ShownText& text : menuTexts()) put(text);
  return *this;
}

::testing::AssertionResult showsScreen(const PtySession& session, const ExpectedScreen& expected) {
  std::ostringstream wrong;
  int count = 0;
  for (int r = 1; r <= PtySession::rows; ++r) {
    for (int c = 1; c <= PtySession::columns; ++c) {
      ShownCell got = session.cell(r, c);
      // The count goes up only for a cell that differs, and goes on past 12, so the message gives
      // the full total while listing just the first twelve.
      if (got != expected.at(r, c) && ++count <= 12)
        wrong << "  (" << r << ", " << c << "): " << got << ", expected " << expected.at(r, c) << "\n";
    }
  }
  if (count == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << count << " cells differ, the first:\n"
                                       << wrong.str() << session.dump() << session.colourDump();
}

::testing::AssertionResult showsGlyphs(const PtySession& session, const ExpectedScreen& expected) {
  std::string wrong;
  for (int r = 1; r <= PtySession::rows; ++r) {
    if (session.rowText(r) != expected.rowText(r)) wrong += " " + std::to_string(r);
  }
  if (wrong.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "rows differ:" << wrong << "\n" << session.dump();
}

bool menuDrawn(const PtySession& session) { return session.cell(10, 65) == ShownCell{'_', 14, 0, true}; }

std::string glyphsShown(const PtySession& session, int row, int column) {
  std::string glyphs;
  // Without the blanks, glyphs that followed each other with a cleared cell in between stand side
  // by side, which the search for "6_" relies on.
  for (const ShownCell& c : session.cellHistory(row, column))
    if (c.ch != ' ') glyphs += static_cast<char>(c.ch);
  return glyphs;
}

bool hasShown(const PtySession& session, int row, int column, const ShownCell& cell) {
  const std::vector<ShownCell>& states = session.cellHistory(row, column);
  return std::find(states.begin(), states.end(), cell) != states.end();
}

bool redrawnAfterSix(const PtySession& session) {
  // The history alone could match while something else covers the cell by now, so the marker must
  // also be showing at this moment.
  return glyphsShown(session, 10, 65).find("6_") != std::string::npos && menuDrawn(session);
}

int pagesShown(const PtySession& session) {
  const std::vector<ShownCell>& states = session.cellHistory(23, 17);
  return static_cast<int>(std::count(states.begin(), states.end(), ShownCell{'E', 14, 0, false}));
}

std::optional<std::string> reportOn(const PtySession& session, int row, int number) {
  const std::string text = session.rowText(row);
  // The two blanks after the number keep 5 from matching a report of error 53.
  const std::string head = "Error " + std::to_string(number) + "  at pgm-ctr: ";
  if (!text.starts_with(head)) return std::nullopt;
  std::size_t digitsEnd = text.find_first_not_of("0123456789", head.size());
  // Refuses a report with no digits, with digits running to the row's end, or with something other
  // than a blank after them.
  if (digitsEnd == head.size() || digitsEnd == std::string::npos || text[digitsEnd] != ' ') return std::nullopt;
  // For "Error 53  at pgm-ctr: 1234 " the head is 22 long, digitsEnd is 26, and the 27 characters
  // returned include the closing blank.
  return text.substr(0, digitsEnd + 1);
}
