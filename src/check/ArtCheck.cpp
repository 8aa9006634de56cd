// Checks screen art by typing it through the program's own console device on
// a screen nobody sees, a piece at a time, watching the console's cursor; the
// grammar of the pieces is the console's, so what is reported as not taken is
// what the console swallows.
#include "check/ArtCheck.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>

#include "check/ArtSequences.h"
#include "check/EditorLines.h"
#include "check/FileBytes.h"
#include "check/Findings.h"
#include "check/SilentConsole.h"
#include "check/Utf8Text.h"
#include "console/ConsoleDevice.h"
#include "console/TextScreen.h"
#include "console/ToneQueue.h"

namespace {

// Typing stops at the first byte with this value: check cuts the art there, so neither that byte
// nor anything behind it is split, typed or judged.
constexpr char endOfData = 26;
// Compared with the first seven bytes of the last 128 bytes of the file, so a record is recognised
// only when it is the very end of the file.
constexpr std::string_view sauceId = "SAUCE00";
constexpr std::size_t sauceSize = 128;
// The console's attribute before any art: light grey on black.
constexpr unsigned char plainAttribute = 7;
// Used only to word a finding: split keeps every parameter it reads, and problemOf reports how
// many lie beyond this limit.
constexpr int consoleParameters = 16;

// Changes ASCII letters only and leaves other bytes alone, whatever the locale, so a file named
// data0 is matched like DATA0.
std::string upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

// Row first, then column, both counted from 1, in the same form the fixed message texts use for
// places such as (25, 80).
std::string position(Position p) { return "(" + std::to_string(p.row) + ", " + std::to_string(p.column) + ")"; }

/// " (3 times)" after a finding that recurs; nothing for one that does not.
std::string times(std::size_t n) { return n == 1 ? "" : " (" + std::to_string(n) + " times)"; }

/// Whether a cell shows anything on a black screen: a glyph, or a background colour.
bool shows(Cell cell) { return (cell.ch != ' ' && cell.ch != 0 && cell.ch != 255) || (cell.attr & 0x70) != 0; }

/// "columns 3 to 10 and 14": the columns of a row, as runs.
std::string columnRuns(const std::vector<int>& columns) {
  std::vector<std::string> runs;
  // The loop has no step of its own, because i jumps past each finished run. The columns must come
  // in ascending order without repeats. For 3, 4, 5, 6, 7, 8, 9, 10, 14 the inner loop carries j
  // to index 7, which gives "3 to 10", and i = 8 then gives "14".
  for (std::size_t i = 0; i < columns.size();) {
    std::size_t j = i;
    while (j + 1 < columns.size() && columns[j + 1] == columns[j] + 1) ++j;
    runs.push_back(i == j ? std::to_string(columns[i])
                          : std::to_string(columns[i]) + " to " + std::to_string(columns[j]));
    i = j + 1;
  }
  // Singular or plural follows the number of columns, not of runs: 3 and 4 form a single run but
  // still read "columns 3 to 4".
  std::string text = columns.size() == 1 ? "column " : "columns ";
  for (std::size_t i = 0; i < runs.size(); ++i) {
    // The last run is joined with "and", earlier ones with a comma, so three runs read "3, 7 to 9
    // and 14".
    if (i > 0) text += i + 1 == runs.size() ? " and " : ", ";
    text += runs[i];
  }
  return text;
}

/// A text the program writes over the art: where, and whether its length is fixed.
struct Overlay {
  const char* what;
  int row;
  // Both ends belong to the covered stretch, and columns count from 1 as in the grid.
  int from;
  int to;
  bool fixed;  ///< false: a newsletter's text, which covers as far as it reaches
  const char* verb = "covers";
};

// The menu's texts, as the menu writes them at every entry.
const Overlay menuTexts[] = {
    {"the menu's \"Release No. 1\"", 2, 59, 71, true},
    {"the menu's \"10/10/91\"", 4, 66, 73, true},
    {"the menu's prompt \"Your Choice [ ]\" and its key marker", 10, 52, 66, true},
    {"the menu's \"Words of the President\"", 12, 56, 77, true},
    {"the menu's \"WareZ Update\"", 13, 56, 67, true},
    {"the menu's \"Local R0d3nt Update\"", 14, 56, 74, true},
    {"the menu's \"[VoRQ] Application Forms\"", 15, 56, 79, true},
};

// The page viewer's texts and blanks, as it writes them on every page.
const Overlay pageTexts[] = {
    {"the newsletter's title (up to 29 characters)", 2, 52, 80, false},
    {"the page's \"Written by \"", 4, 52, 62, true},
    {"the newsletter's author (up to 18 characters)", 4, 63, 80, false},
    {"page line 1", 5, 2, 80, false},
    {"page lines 2 to 15, as far as each goes,", 6, 1, 80, false},
    {"the page viewer's black blanks", 17, 1, 26, true, "hide"},
    {"the page viewer's black blanks", 18, 1, 26, true, "hide"},
    {"the page viewer's black blanks", 18, 56, 73, true, "hide"},
    {"the page's prompt \"Press [ENTER] When Ready\"", 23, 10, 33, true},
};
// Page lines 2 to 15 stand on rows 6 to 19: one overlay for all their rows.
constexpr int laterLinesRow = 6;
constexpr int lastPageLineRow = 19;

/// What typing the art from one place did.
struct Typing {
  // The screen as it stands after the last piece, so glyphs that were scrolled off or overwritten
  // are no longer in it.
  Grid grid;
  // Raised by one with each entry added to cornerScrolls or lineEndScrolls, so it equals the sizes
  // of the two together.
  long scrolls = 0;
  // These lists hold offsets into the art in typing order. The front entry is therefore the first
  // occurrence, which check uses as the place of its finding, and the size gives the repeat count.
  std::vector<std::size_t> cornerScrolls;   ///< glyphs or tabs that wrote (25, 80) and scrolled
  std::vector<std::size_t> lineEndScrolls;  ///< line feeds on row 25
  std::vector<std::size_t> bells;
  unsigned char attribute = plainAttribute;
  bool wrapOff = false;
};

/// Types `pieces` of `art` through a console device from `start` on a screen of `blank` cells.
Typing type(std::string_view art, const std::vector<ArtPiece>& pieces, Position start, Cell blank) {
  // Each call builds its own display, keys, tones, screen and console, so typings from different
  // starts cannot influence one another. The order of declaration matters, since the screen is
  // built from the three before it and the console from the screen.
  SilentDisplay display;
  NoKeys keys;
  ToneQueue tones([] {}, std::chrono::milliseconds(0));
  Grid initial;
  // Filled before the screen is built, so cells the art never touches keep the blank the caller
  // chose.
  initial.clearRows(1, screenRows, blank);
  TextScreen screen(display, keys, tones, start, initial);
  ConsoleDevice console(screen, tones);
  console.begin(start);

  Typing typing;
  // Line wrap is followed here from the sequences themselves, starting as on, and only serves to
  // fill wrapOff at the end.
  bool wrap = true;
  // One piece is written at a time so that the cursor can be read on both sides of it. Writing the
  // whole art at once would give the same picture but not tell which piece scrolled it.
  for (const ArtPiece& piece : pieces) {
    const Position before = console.cursor();
    console.write(art.substr(piece.offset, piece.length));
    const Position after = console.cursor();
    const bool onBottom = before.row == screenRows;
    if (piece.kind == ArtPiece::Kind::glyph || (piece.kind == ArtPiece::Kind::control && piece.byte == 9)) {
      // A glyph at column 80, or a tab from column 73 on, writes the last
      // cell of its row; on row 25 with wrap on the console scrolls at once.
      const bool corner =
          onBottom && (piece.byte == 9 && piece.kind == ArtPiece::Kind::control ? before.column >= screenColumns - 7
                                                                                : before.column == screenColumns);
      // The cursor is the evidence: a glyph typed at (25, 80) that leaves it at (25, 1) has
      // wrapped and pushed the screen up. If the cursor ends anywhere else, as when wrap is off,
      // no scroll is counted.
      if (corner && after == Position{screenRows, 1}) {
        typing.cornerScrolls.push_back(piece.offset);
        ++typing.scrolls;
      }
    } else if (piece.kind == ArtPiece::Kind::control && piece.byte == 10 && onBottom) {
      // A line feed on the bottom row counts without a look at the cursor afterwards, as it has no
      // lower row to go to.
      typing.lineEndScrolls.push_back(piece.offset);
      ++typing.scrolls;
    } else if (piece.kind == ArtPiece::Kind::control && piece.byte == 7) {
      typing.bells.push_back(piece.offset);
    } else if (piece.kind == ArtPiece::Kind::sequence && !piece.foreign && (piece.byte == 'h' || piece.byte == 'l')) {
      // The sequence may carry several modes, so all parameters are searched for 7; h turns wrap
      // on and l turns it off. Foreign sequences never get here, because the console swallows
      // them.
      for (int p : piece.parameters)
        if (p == 7) wrap = piece.byte == 'h';
    }
  }
  typing.grid = screen.grid();
  typing.attribute = console.attribute();
  typing.wrapOff = !wrap;
  return typing;
}

/// The SGR codes of an "m" sequence that the console does not take.
std::vector<int> untakenColours(const std::vector<int>& codes) {
  // Keeps each refused code once, in order of first appearance, so the message does not repeat
  // itself. For 38, 5, 196 the result is 38 and 196, since 5 is a code the console takes.
  std::vector<int> untaken;
  for (int code : codes) {
    bool taken = code == 0 || code == 1 || code == 5 || code == 7 || code == 8 || (code >= 30 && code <= 37) ||
                 (code >= 40 && code <= 47);
    if (!taken && std::find(untaken.begin(), untaken.end(), code) == untaken.end()) untaken.push_back(code);
  }
  return untaken;
}

/// What is wrong with a piece as the console takes it; nothing when it does what it says.
std::optional<std::string> problemOf(const ArtPiece& piece) {
  using Kind = ArtPiece::Kind;
  // Every kind but a sequence returns from this switch; the code after it can rely on byte being a
  // final byte and parameters being the numbers before it.
  switch (piece.kind) {
    case Kind::glyph:
    case Kind::control: return std::nullopt;
    case Kind::droppedEscape:
      return std::string(
          "is dropped to its second byte: an escape not followed by \"[\" is no sequence, and the "
          "byte after it is taken as usual");
    // The piece ends before the offending byte, which becomes the next piece. ESC[3 followed by a
    // line feed is a broken piece of three bytes with byte 10 named here, and the line feed then
    // acts as usual.
    case Kind::broken:
      return "is cut off by byte " + std::to_string(piece.byte) + " and dropped, and byte " +
             std::to_string(piece.byte) + " is taken as usual";
    case Kind::unfinished: return std::string("is not finished where the typing ends, and is dropped");
    case Kind::sequence: break;
  }
  if (piece.foreign)
    return std::string(
        "is not taken: the console knows no sequence with intermediate or private bytes, and "
        "swallows it whole");
  std::string problem;
  // A missing parameter and a zero both give the fallback. ESC[;5H is split into 0 and 5, so it
  // reads as row 1, column 5.
  const auto parameter = [&](std::size_t i, int fallback) {
    return i < piece.parameters.size() && piece.parameters[i] != 0 ? piece.parameters[i] : fallback;
  };
  switch (piece.byte) {
    case 'H':
    case 'f':
      // The row is tested first and the column only if the row fits, because a sequence that is
      // ignored altogether has no column to report: ESC[30;90H yields only the finding about row
      // 30.
      if (parameter(0, 1) > screenRows) {
        problem = "is ignored: row " + std::to_string(parameter(0, 1)) + " is past the screen's 25";
      } else if (parameter(1, 1) > screenColumns) {
        problem =
            "puts the cursor in column 80: column " + std::to_string(parameter(1, 1)) + " is past the screen's 80";
      }
      break;
    case 'A':
    case 'B':
    case 'C':
    case 'D':
    case 's':
    case 'u': break;
    case 'J':
      // The fallback is 0, so a bare ESC[J is reported like ESC[0J and ESC[1J; only ESC[2J asks
      // for what the console does.
      if (parameter(0, 0) != 2)
        problem =
            "clears the whole screen and goes to (1, 1): the console does that for every J, whatever part "
            "its parameter names";
      break;
    case 'K':
      // Here a bare ESC[K falls back to 0 and passes together with ESC[0K, while ESC[1K and ESC[2K
      // are reported.
      if (parameter(0, 0) != 0)
        problem =
            "clears from the cursor to the end of the row: the console does that for every K, whatever part "
            "its parameter names";
      break;
    case 'h':
    case 'l':
      // A 7 anywhere among the parameters is enough, with or without a question mark before it.
      // ESC[?25l holds only 25 and is reported.
      if (std::find(piece.parameters.begin(), piece.parameters.end(), 7) == piece.parameters.end())
        problem = "is not taken: of the modes the console knows only line wrap (7)";
      break;
    case 'm': {
      // A bare ESC[m has no parameters, so the list is empty and nothing is reported.
      std::vector<int> untaken = untakenColours(piece.parameters);
      if (untaken.empty()) break;
      problem =
          untaken.size() == 1 ? "has a code the console does not take, " : "has codes the console does not take, ";
      for (std::size_t i = 0; i < untaken.size(); ++i) {
        if (i > 0) problem += i + 1 == untaken.size() ? " and " : ", ";
        problem += std::to_string(untaken[i]);
      }
      problem += ": it takes only 0, 1, 5, 7, 8, 30 to 37 and 40 to 47";
      // Extended colours get an explanation of their side effects: in ESC[38;5;196m the refused
      // codes are 38 and 196, but the 5 between them is taken and makes the text blink.
      const bool extended = std::find(untaken.begin(), untaken.end(), 38) != untaken.end() ||
                            std::find(untaken.begin(), untaken.end(), 48) != untaken.end();
      if (extended)
        problem +=
            ", so the numbers of a 256-colour or RGB colour (38, 48) are taken as codes of their own "
            "(5 is blink, 0 a reset)";
      break;
    }
    default:
      problem =
          "is not taken: the console takes only the sequences ending in H, f, A, B, C, D, s, u, J, K, h, l "
          "and m, and swallows the rest";
  }
  // Stands after the switch so that it applies to any final byte and joins an earlier problem with
  // a semicolon. With 18 parameters it says that 2 are ignored.
  if (piece.parameters.size() > static_cast<std::size_t>(consoleParameters)) {
    if (!problem.empty()) problem += "; ";
    problem += "has more than 16 parameters: the console ignores the " +
               std::to_string(piece.parameters.size() - consoleParameters) + " after the 16th";
  }
  // An empty text means no branch objected; it must become nothing, or checkPieces would report
  // the sequence without a reason.
  if (problem.empty()) return std::nullopt;
  return problem;
}

/// The pieces the console does not take as they say, one finding for each
/// distinct sequence at its first place.
void checkPieces(std::string_view art, const std::vector<ArtPiece>& pieces, Findings& findings) {
  struct Seen {
    std::size_t first;
    std::size_t count;
  };
  // The key pairs the readable sequence with its problem, so the same bytes with different
  // outcomes stay separate findings. The map sorts by text, so order remembers the sequence of
  // first appearances.
  std::map<std::pair<std::string, std::string>, Seen> seen;
  std::vector<std::pair<std::string, std::string>> order;
  for (const ArtPiece& piece : pieces) {
    std::optional<std::string> problem = problemOf(piece);
    if (!problem) continue;
    // A dropped escape is a piece of one byte, but its message speaks of the second byte too, so
    // both are quoted. That byte exists, because split calls an ESC at the very end unfinished
    // instead.
    const std::size_t length = piece.kind == ArtPiece::Kind::droppedEscape ? 2 : piece.length;
    std::pair<std::string, std::string> key{ArtSequences::readable(art.substr(piece.offset, length)), *problem};
    // A new entry starts with a count of 0 and the line below raises it, so first and repeated
    // sightings share one path. For a known key try_emplace changes nothing, which preserves the
    // offset of the first sighting.
    auto [it, fresh] = seen.try_emplace(key, Seen{piece.offset, 0});
    ++it->second.count;
    if (fresh) order.push_back(key);
  }
  for (const auto& key : order) {
    const Seen& s = seen[key];
    // Every problem is said of the sequence itself.
    std::string text = "\"" + key.first + "\" " + key.second;
    text += times(s.count);
    findings.add(Severity::warning, s.first, true, text);
  }
}

/// The cells the art shows that a text of the program's covers.
void checkOverlays(const Grid& grid, ArtRole role, Findings& findings) {
  // Texts of varying length are gathered over all their rows and told in one note at the end,
  // instead of one finding per row.
  std::vector<std::string> variable;
  std::size_t variableCells = 0;
  // The row is passed apart from the overlay because one entry can stand for several rows.
  const auto check = [&](const Overlay& o, int row) {
    std::vector<int> columns;
    for (int c = o.from; c <= o.to; ++c)
      if (shows(grid.at(row, c))) columns.push_back(c);
    if (columns.empty()) return;
    // A text of fixed length surely covers these cells, which deserves a warning for each row. One
    // of varying length may stop short of them, so it only adds to the shared note.
    if (o.fixed) {
      findings.add(Severity::warning, 0, false,
                   std::string(o.what) + " at " + position({row, o.from}) + " to " + position({row, o.to}) + " " +
                       o.verb + " what the art shows in row " + std::to_string(row) + ", " + columnRuns(columns));
    } else {
      variableCells += columns.size();
      variable.push_back("row " + std::to_string(row) + " " + columnRuns(columns));
    }
  };
  if (role == ArtRole::titleScreen) {
    for (const Overlay& o : menuTexts) check(o, o.row);
  } else if (role == ArtRole::pageFrame) {
    for (const Overlay& o : pageTexts) {
      // The entry for row 6 is checked on rows 6 to 19, every other entry on its own row. The
      // blanks on rows 17 and 18 overlap this range, so a cell showing at (17, 5) is both warned
      // about and counted in the note.
      const int last = o.row == laterLinesRow ? lastPageLineRow : o.row;
      for (int row = o.row; row <= last; ++row) check(o, row);
    }
    if (!variable.empty()) {
      std::string text = "the title, the author and the page lines cover what the frame shows as far as they reach: " +
                         std::to_string(variableCells) + (variableCells == 1 ? " cell" : " cells") + " in ";
      for (std::size_t i = 0; i < variable.size(); ++i) {
        if (i > 0) text += i + 1 == variable.size() ? " and " : ", ";
        text += variable[i];
      }
      findings.add(Severity::note, 0, false, text);
    }
  }
}

/// What the art draws, in a line.
std::string summary(const Grid& grid, ArtRole role) {
  std::size_t cells = 0;
  // Zero means no row found yet, as rows start at 1. Rows are visited from top to bottom, so the
  // last assignment to last is the lowest row showing anything.
  int first = 0, last = 0;
  for (int r = 1; r <= screenRows; ++r)
    for (int c = 1; c <= screenColumns; ++c)
      if (shows(grid.at(r, c))) {
        ++cells;
        if (first == 0) first = r;
        last = r;
      }
  std::string text;
  switch (role) {
    case ArtRole::titleScreen:
      text = "the title screen, typed under the menu's texts (here from (1, 1) on a blank screen): ";
      break;
    case ArtRole::pageFrame: text = "the page frame, typed from (1, 1) on a cleared screen before every page: "; break;
    case ArtRole::other:
      text =
          "screen art, typed from (1, 1) on a blank screen (named DATA0 or DATA3 it is checked under the menu's or "
          "the page's texts): ";
      break;
  }
  // Must come before the row wording, since first and last are still 0 when no cell shows.
  if (cells == 0) return text + "nothing shows";
  return text + std::to_string(cells) + (cells == 1 ? " cell shows" : " cells show") +
         (first == last ? ", in row " + std::to_string(first)
                        : ", in rows " + std::to_string(first) + " to " + std::to_string(last));
}

}  // namespace

bool ArtCheck::looksLikeArt(std::string_view bytes) {
  // The size test comes first because the subtraction would wrap around for a file shorter than a
  // record.
  if (bytes.size() >= sauceSize && bytes.substr(bytes.size() - sauceSize, sauceId.size()) == sauceId) return true;
  // Without a line end the search gives npos, and min turns that into the whole length. An escape
  // sequence that first appears on the second line does not count.
  const std::string_view first = bytes.substr(0, std::min(bytes.find_first_of("\r\n"), bytes.size()));
  return first.find("\x1b[") != std::string_view::npos;
}

std::optional<ArtRole> ArtCheck::recognise(const std::string& path, std::string_view bytes) {
  const std::string name = upper(std::filesystem::path(path).filename().string());
  if (name == "DATA0") return ArtRole::titleScreen;
  if (name == "DATA3") return ArtRole::pageFrame;
  // Decided before the content is looked at, so a newsletter is not taken for art even when its
  // first line holds an escape sequence.
  if (name == "DATA5" || name == "DATA6" || name == "DATA7") return std::nullopt;
  if (looksLikeArt(bytes)) return ArtRole::other;
  return std::nullopt;
}

CheckResult ArtCheck::check(const std::string& path, ArtRole role) const {
  // The art below is a view into this string, and the offsets of all pieces and findings count
  // from its start, so it must stay unchanged until the end of the method.
  const std::string bytes = FileBytes::read(path);
  const EditorLines lines(bytes);
  const std::size_t dataEnd = std::min(bytes.find(endOfData), bytes.size());
  const std::string_view art = std::string_view(bytes).substr(0, dataEnd);
  CheckResult result;
  Findings findings(lines, result);

  const std::vector<ArtPiece> pieces = ArtSequences::split(art);
  // On the page frame untouched cells get attribute 4. This does not make them count as art: a
  // space shows only with a background, and 4 & 0x70 is 0.
  const Cell blank{' ', role == ArtRole::pageFrame ? std::uint8_t{4} : plainAttribute};
  const Typing typing = type(art, pieces, {1, 1}, blank);
  findings.add(Severity::note, 0, false, summary(typing.grid, role));
  // Also true for an empty list, so a file without data, or one that begins with byte 26, gets
  // this warning.
  if (std::none_of(pieces.begin(), pieces.end(), [](const ArtPiece& p) { return p.kind == ArtPiece::Kind::glyph; }))
    findings.add(Severity::warning, 0, false, "the art writes no glyph at all");

  if (Utf8Text::looksLikeUtf8(art)) {
    // The scan below has no end test and relies on looksLikeUtf8 having accepted only text that
    // holds a byte of 0x80 or more.
    std::size_t at = 0;
    while (static_cast<unsigned char>(art[at]) < 0x80) ++at;
    findings.add(Severity::warning, at, true,
                 "the art looks like UTF-8 text: the console types it byte for byte as code page 437, so each "
                 "character beyond ASCII shows as two or three glyphs; save it as code page 437");
  }

  checkPieces(art, pieces, findings);

  // However often it happens, there is one warning, placed at the first occurrence with the number
  // of times added.
  if (!typing.cornerScrolls.empty()) {
    findings.add(Severity::warning, typing.cornerScrolls.front(), true,
                 "writes the cell at (25, 80) with line wrap on: the console moves to the next row at once, so the "
                 "screen scrolls up 1 row; leave the cell alone, or turn wrap off (ESC[?7l) before it" +
                     times(typing.cornerScrolls.size()));
  }
  if (!typing.lineEndScrolls.empty()) {
    findings.add(Severity::warning, typing.lineEndScrolls.front(), true,
                 "a line feed on row 25 scrolls the screen up 1 row" + times(typing.lineEndScrolls.size()));
  }
  if (typing.scrolls > 0) {
    std::string consequence = role == ArtRole::titleScreen ? ", and the menu's texts stand that much lower on it"
                              : role == ArtRole::pageFrame ? ", and the page's texts stand that much lower on it"
                                                           : "";
    findings.add(Severity::warning, 0, false,
                 "the screen scrolls up " + std::to_string(typing.scrolls) + (typing.scrolls == 1 ? " row" : " rows") +
                     " in all while the art is typed: its top rows are lost" + consequence);
  }

  if (role == ArtRole::titleScreen) {
    // The menu does not clear the screen first: it types the title screen
    // wherever the cursor stands. Art that places itself draws the same from anywhere.
    const Typing afterKey6 = type(art, pieces, {11, 1}, blank);
    // A low start leaves little room: from row 24 the first plain line feed reaches row 25 and the
    // second already scrolls, while from (1, 1) it takes 25 of them.
    const Typing afterPages = type(art, pieces, {24, 1}, blank);
    const bool elsewhere = !(afterKey6.grid == typing.grid) || !(afterPages.grid == typing.grid);
    // The worse of the two starts is reported, and only if it exceeds the scrolling from (1, 1),
    // which has had its own warning above.
    const long scrolls = std::max(afterKey6.scrolls, afterPages.scrolls);
    if (elsewhere || scrolls > typing.scrolls) {
      std::string text =
          "the art draws from wherever the cursor stands (it does not begin with ESC[2J or ESC[H), and the menu "
          "types it there: from (11, 1) after key 6 and from (24, 1) after a newsletter's last page, where it";
      if (elsewhere) text += " draws elsewhere";
      if (elsewhere && scrolls > typing.scrolls) text += " and";
      if (scrolls > typing.scrolls)
        text += " scrolls up " + std::to_string(scrolls) + (scrolls == 1 ? " row" : " rows");
      findings.add(Severity::warning, 0, false, text);
    }
  }

  // Judged on the grid typed from (1, 1) after any scrolling, so the rows named are those where
  // the art ends up, not where it was first written.
  checkOverlays(typing.grid, role, findings);

  if (!typing.bells.empty())
    findings.add(Severity::warning, typing.bells.front(), true,
                 "a bell (byte 7) sounds a tone each time the art is typed" + times(typing.bells.size()));
  // Compared with the colour in force before any art; a reset as the last colour change passes.
  // The finding is placed at the end of the art, where the reset would belong.
  if (typing.attribute != plainAttribute)
    findings.add(Severity::note, dataEnd, false,
                 "the art leaves the console's colour at attribute " + std::to_string(typing.attribute) +
                     ", not 7 (no ESC[0m at its end): the next art typed begins in it");
  if (typing.wrapOff)
    findings.add(Severity::note, dataEnd, false, "the art leaves line wrap off: the next art typed begins with it off");
  // True only if a byte 26 was found, since otherwise dataEnd is the size of the file.
  if (dataEnd < bytes.size()) {
    // One byte more than a record is required, because the byte 26 that ended the art has to fit
    // in front of it.
    const bool sauce = bytes.size() >= sauceSize + 1 &&
                       std::string_view(bytes).substr(bytes.size() - sauceSize, sauceId.size()) == sauceId;
    findings.add(Severity::note, dataEnd, true,
                 std::string("byte 26 ends what the interpreter types; ") +
                     (sauce ? "the SAUCE record after it is not shown" : "what comes after it is not shown"));
  }
  // The findings were added subject by subject, so they have to be sorted to follow the order of
  // the file.
  sortByPlace(result.diagnostics);
  return result;
}
