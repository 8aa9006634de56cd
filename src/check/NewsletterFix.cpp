// Converts a newsletter for the program: UTF-8 lines into code page 437, line
// ends into CR LF, and the page count from the lines the page viewer's reading finds.
#include "check/NewsletterFix.h"

#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <tuple>

#include "check/CheckError.h"
#include "check/EditorLines.h"
#include "check/FileBytes.h"
#include "check/NearForms.h"
#include "check/ScreenProbe.h"
#include "check/Utf8Text.h"
#include "console/Cp437.h"
#include "files/FileTable.h"
#include "news/NewsletterHeader.h"
#include "news/PageViewer.h"
#include "system/ServiceError.h"

namespace {

constexpr char32_t byteOrderMark = 0xFEFF;
constexpr int fixFile = 1;

std::string codePointName(char32_t cp) {
  char text[16];
  std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(cp));
  return text;
}

/// The characters given a near form, by code point: where each was first met,
/// how often, and on which lines.
struct NearFormUse {
  EditorPlace first;
  std::string character;
  std::string_view written;
  std::size_t count = 0;
  std::vector<std::size_t> lines;
};
using NearFormUses = std::map<char32_t, NearFormUse>;

/// One line's UTF-8 characters in code page 437: a near form for those it
/// lacks where there is a common one, '?' for the rest.
std::string convertLine(std::string_view text, std::size_t lineNumber, const std::vector<bool>& acting,
                        std::vector<Diagnostic>& found, NearFormUses& nearForms) {
  std::string out;
  for (std::size_t at = 0; at < text.size();) {
    Utf8Text::Character c = *Utf8Text::decode(text, at);
    std::string_view character = text.substr(at, c.length);
    EditorPlace place{lineNumber, at + 1};
    at += c.length;
    if (c.length == 1) {
      out += static_cast<char>(c.codePoint);
      continue;
    }
    if (c.codePoint == byteOrderMark && lineNumber == 1 && place.column == 1) {
      found.push_back({place, true, Severity::note, "the UTF-8 byte order mark is left out"});
      continue;
    }
    std::optional<std::uint8_t> byte = Cp437::fromUnicode(c.codePoint);
    // A glyph whose byte the screen acts on (the bullet is byte 7, a bell),
    // or that ends a line or the data in the file, cannot stand in a newsletter.
    bool usable = byte && !acting[*byte] && *byte != 26;
    if (usable) {
      out += static_cast<char>(*byte);
      continue;
    }
    if (std::optional<std::string_view> near = NearForms::of(c.codePoint)) {
      NearFormUse& use = nearForms[c.codePoint];
      if (use.count++ == 0) use = {place, std::string(character), *near, 1, {}};
      if (use.lines.empty() || use.lines.back() != lineNumber) use.lines.push_back(lineNumber);
      out += *near;
      continue;
    }
    std::string why = byte
                          ? "its code page 437 byte " + std::to_string(*byte) + " acts on the screen instead of showing"
                          : "it has no code page 437 form";
    found.push_back(
        {place, true, Severity::warning,
         "\"" + std::string(character) + "\" (" + codePointName(c.codePoint) + "): " + why + "; written as ?"});
    out += '?';
  }
  return out;
}

/// "line 4", "lines 4, 7 and 9", "lines 4, 7, 9, 12, 15 and 3 more".
std::string lineList(const std::vector<std::size_t>& lines) {
  constexpr std::size_t named = 5;
  std::string text = lines.size() == 1 ? "line " : "lines ";
  const std::size_t shown = std::min(lines.size(), named);
  for (std::size_t i = 0; i < shown; ++i) {
    if (i > 0) text += i + 1 == lines.size() ? " and " : ", ";
    text += std::to_string(lines[i]);
  }
  if (lines.size() > named) text += " and " + std::to_string(lines.size() - named) + " more";
  return text;
}

/// One note for each character given a near form, at its first place.
void reportNearForms(const NearFormUses& nearForms, std::vector<Diagnostic>& found) {
  for (const auto& [codePoint, use] : nearForms) {
    std::string text = "\"" + use.character + "\" (" + codePointName(codePoint) + ") ";
    text += use.written.empty() ? "left out, as it shows nothing" : "written as " + asShown(use.written);
    text += ": " + (use.count == 1 ? std::string("once") : std::to_string(use.count) + " times") + ", " +
            lineList(use.lines);
    found.push_back({use.first, true, Severity::note, text});
  }
}

/// The header of the newsletter at `path` and the lines after it, as the page
/// viewer's reading finds them.
struct CountedLines {
  NewsletterHeader header;
  std::size_t lines = 0;
  std::size_t dataEnd = 0;  ///< where the reading met the end of the data
};

/// Reads the header and counts the lines after it; nothing, with an error
/// found at the place where the header ran out, when the header cannot be read.
std::optional<CountedLines> countLines(const std::string& path, std::string_view bytes,
                                       std::vector<Diagnostic>& found) {
  CountedLines counted;
  FileTable files;
  files.openPath(fixFile, path, FileMode::input);
  try {
    counted.header = NewsletterHeader::read(files, fixFile);
  } catch (const ServiceError& error) {
    // The place of the last byte read: where the header ran out.
    const std::size_t end = files.position(fixFile);
    found.push_back(
        {EditorLines(bytes).place(end > 0 ? end - 1 : 0), false, Severity::error,
         "error " + std::to_string(error.number) + " while the header is read: the page count is left as it was"});
    return std::nullopt;
  }
  try {
    for (;;) {
      files.readLine(fixFile);
      ++counted.lines;
    }
  } catch (const ServiceError& error) {
    if (error.number != 62) throw;
    counted.dataEnd = files.position(fixFile);
  }
  return counted;
}

/// Where the page count's own text stands: what its reading took, less the
/// blanks before it and the separator and line end after it.
std::pair<std::size_t, std::size_t> countText(std::string_view bytes, const NewsletterHeader& header) {
  std::size_t from = header.offsets[3], to = header.offsets[4];
  while (from < to && bytes[from] == ' ') ++from;
  while (to > from && std::string_view("\r\n \t,").find(bytes[to - 1]) != std::string_view::npos) --to;
  return {from, to};
}

/// Sets the page count of the converted newsletter at `path` from the lines
/// the page viewer's reading finds after its header; false when the header
/// cannot be read.
bool setPageCount(const std::string& path, std::string& bytes, std::vector<Diagnostic>& found) {
  std::optional<CountedLines> counted = countLines(path, bytes, found);
  if (!counted) return false;
  const EditorPlace countPlace = EditorLines(bytes).place(counted->header.offsets[3]);
  auto [from, to] = countText(bytes, counted->header);
  const std::string old = bytes.substr(from, to - from);

  // Text after the count on its line (" pages") would be line 1 of page 1 and
  // be counted as one: the count line is rewritten whole, and the lines are
  // counted again from the next one.
  const std::size_t bodyStart = counted->header.offsets[4];
  if (bodyStart > 0 && bodyStart < counted->dataEnd && bytes[bodyStart - 1] != '\n' && bytes[bodyStart - 1] != '\r') {
    const std::size_t lineEnd = std::min(bytes.find_first_of("\r\n", bodyStart), bytes.size());
    const std::string dropped = bytes.substr(to, lineEnd - to);
    bytes.erase(to, lineEnd - to);
    FileBytes::write(path, bytes);
    found.push_back({countPlace, false, Severity::note,
                     "the text after the page count, " + asShown(dropped) +
                         ", is left out, so that the count stands alone on its line (it would have been line 1 "
                         "of page 1)"});
    counted = countLines(path, bytes, found);
    if (!counted) return false;
    std::tie(from, to) = countText(bytes, counted->header);
  }

  const std::size_t lines = counted->lines;
  const std::size_t perPage = PageViewer::linesPerPage;
  const std::size_t pages = (lines + perPage - 1) / perPage;
  const std::size_t missing = pages * perPage - lines;

  // The padding goes where the data ends, so that it is read even before a byte 26.
  const std::size_t dataEnd = counted->dataEnd;
  std::string padding;
  if (missing > 0 && dataEnd > 0 && bytes[dataEnd - 1] != '\n' && bytes[dataEnd - 1] != '\r') padding = "\r\n";
  for (std::size_t i = 0; i < missing; ++i) padding += "\r\n";
  bytes.insert(dataEnd, padding);
  bytes.replace(from, to - from, std::to_string(pages));

  std::string note = "page count " + std::to_string(pages) + " (was " + asShown(old) + ") for the " +
                     std::to_string(lines) + " lines after the header";
  if (missing > 0)
    note += "; page " + std::to_string(pages) + " filled up with " + std::to_string(missing) + " empty lines";
  found.push_back({countPlace, false, Severity::note, note});
  return true;
}

}  // namespace

NewsletterFix::NewsletterFix() : acting_(ScreenProbe::bytesThatAct()) {}

FixResult NewsletterFix::run(const std::string& in, const std::string& out, bool setCount) const {
  std::error_code ignored;
  if (in == out || std::filesystem::equivalent(in, out, ignored))
    throw CheckError(out + ": is the input file; --fix never writes over it");
  const std::string bytes = FileBytes::read(in);
  const EditorLines lines(bytes);
  FixResult result;

  std::string fixed;
  std::size_t converted = 0, ends = 0;
  NearFormUses nearForms;
  for (std::size_t line = 1; line <= lines.count(); ++line) {
    std::string_view text = lines.text(line);
    if (Utf8Text::looksLikeUtf8(text)) {
      fixed += convertLine(text, line, acting_, result.input, nearForms);
      ++converted;
    } else {
      fixed += text;
    }
    if (lines.end(line) != LineEnd::crLf) ++ends;
    fixed += "\r\n";
  }
  std::string did = "written to " + out + ": " + std::to_string(lines.count()) + " lines";
  if (converted > 0) did += ", " + std::to_string(converted) + " of them from UTF-8";
  if (ends > 0) did += ", " + std::to_string(ends) + " line ends made CR LF";
  std::size_t near = 0;
  for (const auto& entry : nearForms) near += entry.second.count;
  if (near > 0) did += ", " + std::to_string(near) + (near == 1 ? " character" : " characters") + " given a near form";
  result.input.insert(result.input.begin(), {{1, 1}, false, Severity::note, did});
  reportNearForms(nearForms, result.input);
  sortByPlace(result.input);

  FileBytes::write(out, fixed);
  if (setCount) {
    if (setPageCount(out, fixed, result.output)) {
      FileBytes::write(out, fixed);
    } else {
      result.failed = true;
    }
  }
  return result;
}
