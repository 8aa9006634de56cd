// Checks a newsletter by reading and showing it with the program's own code:
// the header reader for the header, the page viewer on an off-screen screen
// for the pages. What they report is turned into findings at file places.
#include "check/NewsletterCheck.h"

#include <charconv>
#include <map>
#include <optional>

#include "check/EditorLines.h"
#include "check/FileBytes.h"
#include "check/Findings.h"
#include "check/OffScreenProgram.h"
#include "check/ScreenProbe.h"
#include "check/Utf8Text.h"
#include "console/Cp437.h"
#include "console/TextScreen.h"
#include "files/FileTable.h"
#include "news/NewsletterHeader.h"
#include "news/PageViewer.h"
#include "system/ServiceError.h"

namespace {

// Examines a newsletter in stages: its raw bytes up to the first byte 26, then its header, then
// the record of its pages as they were shown. The stages share one Findings object, which turns
// byte offsets into editor places and raises the result's error and warning flags. A header that
// cannot be read ends the check early, because the later stages need its offsets and texts.
// Findings are added stage by stage and not in file order, so the result is sorted before each
// return.
constexpr char endOfData = 26;
constexpr int headerFile = 1;

// to_chars gives the shortest text that reads back as the same float, so a count of 3 prints as 3
// and not 3.000000.
std::string number(float value) {
  char text[32];
  auto [end, ec] = std::to_chars(text, text + sizeof text, value);
  return std::string(text, end);
}

std::string plural(long n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string position(Position p) { return "(" + std::to_string(p.row) + ", " + std::to_string(p.column) + ")"; }

/// A control byte by name, and what it does, in words: the name goes before
/// the columns it stands at in the file, the effect after them. A byte named
/// by its number stays one subject however often it stands in the line.
struct ControlEffect {
  std::string name;
  std::string effect;
};

ControlEffect controlEffect(unsigned char byte, bool several) {
  const char* does = several ? "" : "s";
  switch (byte) {
    case 7: return {several ? "bells (byte 7)" : "a bell (byte 7)", std::string("sound") + does + " a tone"};
    case 9:
      // The columns named are the file's; the tab stops are the screen's, every 8 columns.
      return {several ? "tabs (byte 9)" : "a tab (byte 9)",
              std::string("write") + does + " blanks up to the next tab stop of the screen (columns 9, 17, 25, ...)"};
    case 11: return {"byte 11", "moves the cursor to the top left corner"};
    case 12:
      return {several ? "form feeds (byte 12)" : "a form feed (byte 12)",
              std::string("clear") + does + " the screen, frame and title included"};
    case 28: return {"byte 28", "moves the cursor right"};
    case 29: return {"byte 29", "moves the cursor left"};
    case 30: return {"byte 30", "moves the cursor up"};
    case 31: return {"byte 31", "moves the cursor down"};
    default: return {"byte " + std::to_string(byte), "acts on the screen instead of showing"};
  }
}

/// The offset of the last byte before `offset` that is no line end, blank,
/// tab or comma: where a field that ended there stands.
std::size_t lastTextBefore(std::string_view bytes, std::size_t offset) {
  while (offset > 0 && std::string_view("\r\n \t,").find(bytes[offset - 1]) != std::string_view::npos) --offset;
  // For "3E99" followed by CR LF and an offset of 6, the loop steps back to 4 and the result is 3,
  // the last 9. If only separators come before the offset, the result is 0.
  return offset > 0 ? offset - 1 : 0;
}

/// Warnings the bytes of the file give by themselves: line ends, UTF-8, byte 26.
void checkBytes(std::string_view bytes, std::size_t dataEnd, const EditorLines& lines, Findings& findings) {
  std::size_t lfAlone = 0, crAlone = 0, firstLf = 0, firstCr = 0, inData = 0;
  // A line that starts at or after byte 26 is not data, so it adds neither to the counts nor to
  // the total of lines.
  for (std::size_t line = 1; line <= lines.count() && lines.start(line) < dataEnd; ++line) {
    ++inData;
    // The counter goes up only for a matching line, and its old value is tested, so each such line
    // is counted but only the first is remembered.
    if (lines.end(line) == LineEnd::lfAlone && lfAlone++ == 0) firstLf = line;
    if (lines.end(line) == LineEnd::crAlone && crAlone++ == 0) firstCr = line;
    std::string_view text = lines.text(line);
    // Byte 26 can stand inside a line. With a start of 100, a length of 20 and dataEnd at 110, the
    // first 10 bytes are kept.
    if (lines.start(line) + text.size() > dataEnd) text = text.substr(0, dataEnd - lines.start(line));
    if (Utf8Text::looksLikeUtf8(text)) {
      // Finds the first byte outside ASCII. Neither the loop nor the decode below tests for
      // failure, so both rely on looksLikeUtf8 accepting only text that has such a byte and
      // decodes there. Only this first character of the line is reported.
      std::size_t at = 0;
      while (static_cast<unsigned char>(text[at]) < 0x80) ++at;
      std::string_view character = text.substr(at, Utf8Text::decode(text, at)->length);
      std::string hex;
      for (unsigned char b : character) {
        const char* digits = "0123456789ABCDEF";
        // The high four bits pick the first digit and the low four the second: C3 gives 12 and 3,
        // so C and 3.
        hex += std::string(hex.empty() ? "" : " ") + digits[b >> 4] + digits[b & 15];
      }
      findings.add(Severity::warning, lines.start(line) + at, true,
                   "text that looks like UTF-8: \"" + std::string(character) + "\" (bytes " + hex + ") shows as " +
                       asShown(character) + "; vorq-check --fix converts it to code page 437");
    }
  }
  // One finding stands for all lines of this kind, placed at the first of them, so a file saved
  // with LF throughout does not give a warning for each line.
  if (lfAlone > 0) {
    findings.atLine(Severity::warning, firstLf,
                    "line ends in LF alone, not CR LF (" + plural(static_cast<long>(lfAlone), "line", "lines") +
                        " of " + std::to_string(inData) +
                        "): a page line does not end there, so lines run together up to 255 bytes "
                        "and the pages take more of the file; vorq-check --fix writes CR LF");
  }
  if (crAlone > 0) {
    findings.atLine(Severity::warning, firstCr,
                    "line ends in CR alone, not CR LF (" + plural(static_cast<long>(crAlone), "line", "lines") +
                        "): the program ends the line there, but many editors do not; vorq-check --fix writes CR LF");
  }
  // A file that ends in one or more bytes 26 and nothing else gets no warning; some other byte
  // must follow the first 26.
  if (dataEnd < bytes.size() && bytes.find_first_not_of(endOfData, dataEnd) != std::string_view::npos) {
    std::size_t after = lines.count() - lines.place(dataEnd).line + 1;
    findings.add(Severity::warning, dataEnd, true,
                 "byte 26 ends the data here, before the end of the file: nothing after it is ever read (" +
                     plural(static_cast<long>(after), "line", "lines") + " from here)");
  }
}

/// The header fields that a comma split: each field's place and what it became.
void checkCommas(std::string_view bytes, const NewsletterHeader& header, const EditorLines& lines, Findings& findings) {
  // offsets holds where the author, title, extra text and page count begin, in that order, and in
  // its fifth entry where the page lines begin.
  auto lineOf = [&](int field) { return lines.place(header.offsets[static_cast<std::size_t>(field)]).line; };
  // All four fields on one line are meant to be read as fields.
  if (lineOf(0) == lineOf(3)) return;
  const char* names[] = {"author", "title"};
  for (int field = 0; field < 2; ++field) {
    std::size_t start = header.offsets[static_cast<std::size_t>(field)];
    while (start < bytes.size() && bytes[start] == ' ') ++start;
    bool quotedField = start < bytes.size() && bytes[start] == '"';
    // A field and the one after it normally begin on different lines. If they share a line, a
    // comma parted them; after a quoted field that comma is a proper separator, so it is not
    // reported. For a title line of News,Part 1 the title becomes News, the extra text becomes
    // Part 1, and the page count is read one line too early.
    if (quotedField || lineOf(field) != lineOf(field + 1)) continue;
    // The next field begins just behind the comma, so the comma is one byte before it.
    std::size_t comma = header.offsets[static_cast<std::size_t>(field) + 1] - 1;
    // The raw text that was read as the page count, trimmed below of separators behind it and
    // blanks before it, so the message can show it beside the number it gave.
    std::string_view countText = bytes.substr(header.offsets[3], header.offsets[4] - header.offsets[3]);
    while (!countText.empty() && std::string_view("\r\n \t,").find(countText.back()) != std::string_view::npos)
      countText.remove_suffix(1);
    while (!countText.empty() && countText.front() == ' ') countText.remove_prefix(1);
    findings.add(Severity::warning, comma, true,
                 std::string("unquoted comma in the ") + names[field] + ": the fields become author " +
                     asShown(header.author) + ", title " + asShown(header.title) + ", extra text " +
                     asShown(header.extraText) + " and the page count is read from line " + std::to_string(lineOf(3)) +
                     " (" + asShown(countText) + ", " + number(header.pageCount) + "); write the " + names[field] +
                     " between double quotes");
    return;  // the first split shifts everything after it
  }
}

/// Title and author that the fit rule moved or that wrap.
void checkHeaderTexts(const NewsletterHeader& header, const PageRecord& page, Findings& findings) {
  // Lets title and author pass through the same tests. The bytes and the drawn text are references
  // into the header and the page, and `after` names the fixed words that take up room before the
  // author.
  struct Text {
    const char* name;
    const std::string& bytes;
    const PageRecord::Text& drawn;
    std::size_t offset;
    const char* after;
  };
  const Text texts[] = {{"title", header.title, page.title, header.offsets[1], ""},
                        {"author", header.author, page.author, header.offsets[0], " after \"Written by \""}};
  for (const Text& t : texts) {
    const TextSpan& span = t.drawn.span;
    if (!span.stored) continue;
    // placed is where the text was meant to start and span.first where it did start, so a
    // difference means it was moved.
    bool moved = span.first != t.drawn.placed;
    bool wraps = span.last.row != span.first.row;
    if (!moved && !wraps) continue;
    // Counts the starting column itself: on a screen of 80 columns, a start at column 71 leaves 80
    // - 71 + 1 = 10.
    int room = screenColumns - t.drawn.placed.column + 1;
    std::string text = std::string("the ") + t.name + " is " +
                       plural(static_cast<long>(t.bytes.size()), "byte", "bytes") + ", and " + std::to_string(room) +
                       " fit" + t.after + " from " + position(t.drawn.placed) + ": ";
    text += moved ? "it is written from " + position(span.first) : "it starts there";
    if (wraps) text += " and wraps onto row " + std::to_string(span.last.row);
    // If the first page line starts on one of the rows the text covers, it overwrites the text
    // there, and the message says so in place of naming the frame.
    if (page.lines[0].span.stored && page.lines[0].span.first.row <= span.last.row &&
        page.lines[0].span.first.row >= span.first.row) {
      text += ", where page line 1 is written over it";
    } else {
      text += ", over the frame";
    }
    findings.add(Severity::warning, t.offset, false, text);
  }
}

/// The lines of each page shown: rows they push down, control bytes.
void checkPages(const NewsletterRun& run, const std::vector<bool>& acting, const EditorLines& lines,
                Findings& findings) {
  for (std::size_t p = 0; p < run.pages.size(); ++p) {
    const PageRecord& page = run.pages[p].record;
    for (std::size_t k = 0; k < page.lines.size(); ++k) {
      const PageRecord::Line& line = page.lines[k];
      const std::string where = "page " + std::to_string(p + 1) + ", line " + std::to_string(k + 1);
      // Line feeds and CRs in a line are line ends of the editor's, reported with them.
      bool lineEnds = line.text.find_first_of("\r\n") != std::string::npos;
      if (line.rows > 1 && !lineEnds) {
        std::string text = where + " (" + plural(static_cast<long>(line.text.size()), "byte", "bytes") +
                           ") does not fit its row: it takes " + std::to_string(line.rows) + " rows";
        if (k + 1 < page.lines.size())
          text += ", so the lines after it start " + plural(line.rows - 1, "row", "rows") + " lower";
        if (line.scrolls > 0)
          text += ", and the screen scrolls up " + plural(line.scrolls, "row", "rows") + ", frame and title included";
        findings.add(Severity::warning, line.offset, false, text);
      } else if (line.scrolls > 0 && !lineEnds) {
        findings.add(Severity::warning, line.offset, false,
                     where + " is pushed down to row 24: the screen scrolls up " + plural(line.scrolls, "row", "rows") +
                         " after it, frame and title included");
      }
      std::map<unsigned char, std::vector<std::size_t>> controls;
      for (std::size_t i = 0; i < line.text.size(); ++i) {
        unsigned char byte = static_cast<unsigned char>(line.text[i]);
        if (acting[byte] && byte != '\r' && byte != '\n') controls[byte].push_back(i);
      }
      for (const auto& [byte, at] : controls) {
        std::string columns;
        for (std::size_t i = 0; i < at.size(); ++i) {
          if (i > 0) columns += i + 1 == at.size() ? " and " : ", ";
          columns += std::to_string(lines.place(line.offset + at[i]).column);
        }
        const ControlEffect effect = controlEffect(byte, at.size() > 1);
        findings.add(
            Severity::warning, line.offset + at[0], true,
            where + ": " + effect.name + " at column" + (at.size() > 1 ? "s " : " ") + columns + " " + effect.effect);
      }
    }
  }
}

/// What the last page leaves unread before the end of the data: the rest of
/// the line it stopped in (a line is read at most 255 bytes at a time, so a
/// long last line shows its first part and never its rest) and the lines
/// after it. Blanks and line ends alone are no matter.
void checkUnread(std::string_view bytes, const NewsletterRun& run, std::size_t dataEnd, const EditorLines& lines,
                 Findings& findings) {
  // An empty or reversed range has no text, and testing that first keeps to - from from wrapping
  // round.
  auto hasText = [&](std::size_t from, std::size_t to) {
    return from < to && bytes.substr(from, to - from).find_first_not_of("\r\n \t") != std::string_view::npos;
  };
  const EditorPlace stop = lines.place(run.endOffset);
  const std::string_view stopLine = stop.line <= lines.count() ? lines.text(stop.line) : std::string_view();
  std::size_t lineEnd = lines.start(stop.line) + stopLine.size();
  // Bytes of the line behind byte 26 are not data and must not be reported as unread text.
  if (lineEnd > dataEnd) lineEnd = dataEnd;
  // Stopped past a line's start, the page read that line's first bytes: its
  // rest, if any, is unread, and whole lines from the next on.
  const bool partUnread = stop.column > 1 && hasText(run.endOffset, lineEnd);
  const std::size_t firstWhole = stop.column > 1 ? stop.line + 1 : stop.line;
  // With no further line the range starts at dataEnd and is empty, so wholeUnread becomes false.
  const std::size_t wholeFrom = firstWhole <= lines.count() ? lines.start(firstWhole) : dataEnd;
  const bool wholeUnread = wholeFrom < dataEnd && hasText(wholeFrom, dataEnd);
  if (!partUnread && !wholeUnread) return;

  std::string what;
  if (partUnread) {
    // The line's length up to the end of the data is also the column of its last byte: 300 bytes
    // read up to column 256 give "bytes 256 to 300".
    std::size_t last = lineEnd - lines.start(stop.line);
    what = "bytes " + std::to_string(stop.column) + " to " + std::to_string(last) + " of line " +
           std::to_string(stop.line);
  }
  // The last line with text, not the blank ones after it.
  std::size_t to = lines.place(bytes.substr(0, dataEnd).find_last_not_of("\r\n \t")).line;
  if (wholeUnread) {
    if (!what.empty()) what += " and ";
    what += firstWhole == to ? "line " + std::to_string(to)
                             : "lines " + std::to_string(firstWhole) + " to " + std::to_string(to);
  }
  // The verb is singular only for a single whole line; a part of a line is worded as "bytes",
  // which is plural.
  const bool one = !partUnread && firstWhole == to;
  std::string text = what + (one ? " comes" : " come") + " after the last page (page " +
                     std::to_string(run.pagesBegun) + ") and " + (one ? "is" : "are") + " never read";
  if (partUnread) text += ": a line is read 255 bytes at most, and the page's last line ends before them";
  // An unread rest is marked at the byte where reading stopped, with its column; whole lines are
  // marked by their first line alone.
  findings.add(Severity::warning, partUnread ? run.endOffset : wholeFrom, partUnread, text);
}

}  // namespace

// The probe runs once here, and its table then serves each check made with this object.
NewsletterCheck::NewsletterCheck() : acting_(ScreenProbe::bytesThatAct()) {}

CheckResult NewsletterCheck::check(const std::string& path) const {
  const std::string bytes = FileBytes::read(path);
  const EditorLines lines(bytes);
  const std::size_t dataEnd = std::min(bytes.find(endOfData), bytes.size());
  CheckResult result;
  Findings findings(lines, result);
  checkBytes(bytes, dataEnd, lines, findings);

  // The header, read as the page viewer reads it.
  FileTable files;
  NewsletterHeader header;
  try {
    files.openPath(headerFile, path, FileMode::input);
    header = NewsletterHeader::read(files, headerFile);
  } catch (const ServiceError& error) {
    std::size_t at = 0;
    try {
      at = files.position(headerFile);
    } catch (const ServiceError&) {}
    if (error.number == 62) {
      findings.add(Severity::error, at > 0 ? at - 1 : 0, false,
                   "error 62: the data ends inside the header, before its author, title, extra text and page count "
                   "are complete (a text field needs a line end or a comma after it); nothing is drawn");
    } else if (error.number == 6) {
      findings.add(Severity::error, lastTextBefore(bytes, at), false,
                   "error 6: the page count is beyond the single-precision range (about 3.4E38); nothing is drawn");
    } else {
      findings.add(Severity::error, at, false, "error " + std::to_string(error.number) + " while the header is read");
    }
    sortByPlace(result.diagnostics);
    return result;
  }

  // The pages, shown by the page viewer.
  OffScreenProgram program(std::nullopt);
  NewsletterRun run = program.showNewsletter(path, std::nullopt, false);
  const long shown = static_cast<long>(run.pages.size());

  findings.add(Severity::note, header.offsets[0], false, "author " + asShown(header.author));
  findings.add(Severity::note, header.offsets[1], false, "title " + asShown(header.title));
  findings.add(Severity::note, header.offsets[2], false, "extra text " + asShown(header.extraText));
  std::string count = "page count " + number(header.pageCount) + " as stored: ";
  count += shown == 0 && run.pagesBegun == 0 ? "no page shows" : plural(shown, "page shows", "pages show");
  if (run.error && run.pagesBegun > shown) count += ", then page " + std::to_string(run.pagesBegun) + " fails";
  findings.add(Severity::note, header.offsets[3], false, count);

  checkCommas(bytes, header, lines, findings);
  // A newsletter that shows nothing is as broken as one that fails: the reader
  // picks it at the menu and is back there at once.
  if (run.pagesBegun == 0 && !run.error) {
    findings.add(Severity::error, header.offsets[3], false,
                 "the page count " + number(header.pageCount) +
                     " is below 1: no page shows, and the program goes straight back to the menu");
  }
  const std::size_t bodyStart = header.offsets[4];
  if (run.pagesBegun > 0 && bodyStart > 0 && bodyStart < dataEnd && bytes[bodyStart - 1] != '\r' &&
      bytes[bodyStart - 1] != '\n') {
    std::string first =
        run.pages.empty()
            ? std::string(lines.text(lines.place(bodyStart).line).substr(lines.place(bodyStart).column - 1))
            : run.pages[0].record.lines[0].text;
    findings.add(Severity::warning, bodyStart, true,
                 "text after the page count: " + asShown(first) + " becomes line 1 of page 1");
  }
  if (run.pagesBegun > 0) {
    const PageRecord& first = run.pages.empty() ? run.failedPage : run.pages[0].record;
    checkHeaderTexts(header, first, findings);
  }
  checkPages(run, acting_, lines, findings);

  if (run.error && run.error->number == 62) {
    findings.add(Severity::error, run.endOffset > 0 ? run.endOffset - 1 : 0, false,
                 "error 62 on page " + std::to_string(run.pagesBegun) + ": the data ends after " +
                     std::to_string(run.failedPage.linesRead) + " of its " + std::to_string(PageViewer::linesPerPage) +
                     " lines; the program draws the page's frame, title and author, then stops with the error report");
  } else if (run.error) {
    findings.add(Severity::error, run.endOffset, false,
                 "error " + std::to_string(run.error->number) + " on page " + std::to_string(run.pagesBegun));
  } else if (run.pagesBegun > 0 && run.endOffset < dataEnd) {
    checkUnread(bytes, run, dataEnd, lines, findings);
  }
  sortByPlace(result.diagnostics);
  return result;
}
