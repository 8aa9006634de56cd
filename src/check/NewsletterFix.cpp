// Converts a newsletter for the program: UTF-8 lines into code page 437, line
// ends into CR LF, and the page count from the lines the page viewer's reading finds.
#include "check/NewsletterFix.h"

#include <cstdio>
#include <filesystem>

#include "check/CheckError.h"
#include "check/EditorLines.h"
#include "check/FileBytes.h"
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

/// One line's UTF-8 characters in code page 437, '?' for those it lacks.
std::string convertLine(std::string_view text, std::size_t lineNumber, const std::vector<bool>& acting,
                        std::vector<Diagnostic>& found) {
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

/// Sets the page count of the converted newsletter at `path` from the lines
/// the page viewer's reading finds after its header; false when the header
/// cannot be read.
bool setPageCount(const std::string& path, std::string& bytes, std::vector<Diagnostic>& found) {
  NewsletterHeader header;
  std::size_t lines = 0;
  std::size_t dataEnd = 0;
  {
    FileTable files;
    files.openPath(fixFile, path, FileMode::input);
    try {
      header = NewsletterHeader::read(files, fixFile);
    } catch (const ServiceError& error) {
      // The place of the last byte read: where the header ran out.
      const std::size_t end = files.position(fixFile);
      found.push_back(
          {EditorLines(bytes).place(end > 0 ? end - 1 : 0), false, Severity::error,
           "error " + std::to_string(error.number) + " while the header is read: the page count is left as it was"});
      return false;
    }
    try {
      for (;;) {
        files.readLine(fixFile);
        ++lines;
      }
    } catch (const ServiceError& error) {
      if (error.number != 62) throw;
      dataEnd = files.position(fixFile);
    }
  }
  const std::size_t perPage = PageViewer::linesPerPage;
  const std::size_t pages = (lines + perPage - 1) / perPage;
  const std::size_t missing = pages * perPage - lines;
  EditorLines before(bytes);
  const EditorPlace countPlace = before.place(header.offsets[3]);

  // The padding goes where the data ends, so that it is read even before a byte 26.
  std::string padding;
  if (missing > 0 && dataEnd > 0 && bytes[dataEnd - 1] != '\n' && bytes[dataEnd - 1] != '\r') padding = "\r\n";
  for (std::size_t i = 0; i < missing; ++i) padding += "\r\n";
  bytes.insert(dataEnd, padding);

  // The count's own text: what its reading took, less the blanks before it
  // and the separator and line end after it.
  std::size_t from = header.offsets[3], to = header.offsets[4];
  while (from < to && bytes[from] == ' ') ++from;
  while (to > from && std::string_view("\r\n \t,").find(bytes[to - 1]) != std::string_view::npos) --to;
  const std::string old = bytes.substr(from, to - from);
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
  for (std::size_t line = 1; line <= lines.count(); ++line) {
    std::string_view text = lines.text(line);
    if (Utf8Text::looksLikeUtf8(text)) {
      fixed += convertLine(text, line, acting_, result.input);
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
  result.input.insert(result.input.begin(), {{1, 1}, false, Severity::note, did});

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
