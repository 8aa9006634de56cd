// Fuzzes the DOOR32.SYS reader with any text: a file it takes has every value
// in its range and reads back the same when written out again; a file it
// refuses is refused for a line that exists, in words.
//
// Input: the file's text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "FuzzInput.h"
#include "link/DropFile.h"

namespace {

// --- Adapter ---

std::variant<DropFile, DropFileError> parsed(std::string_view text) { return parseDropFile(text); }

// --- Oracle ---

/// The file written out again from its value, LF line ends.
std::string written(const DropFile& file) {
  // An empty `minutesLeft` has no number of its own, so it goes out as 99999. The round trip holds
  // only if the reader turns that back into an empty value.
  std::string minutes = file.minutesLeft ? std::to_string(*file.minutesLeft) : "99999";
  std::string out;
  // The order is the format's, since a line is known only by its position. The enums go out as
  // their numbers.
  for (const std::string& line :
       {std::to_string(static_cast<int>(file.comm)), std::to_string(file.handle), std::to_string(file.baud),
        file.bbsName, std::to_string(file.userRecord), file.realName, file.alias, std::to_string(file.securityLevel),
        minutes, std::to_string(static_cast<int>(file.emulation)), std::to_string(file.node)})
    out += line + "\n";
  return out;
}

bool same(const DropFile& a, const DropFile& b) {
  // Two empty `minutesLeft` compare equal, while an empty one differs from every number.
  return a.comm == b.comm && a.handle == b.handle && a.baud == b.baud && a.bbsName == b.bbsName &&
         a.userRecord == b.userRecord && a.realName == b.realName && a.alias == b.alias &&
         a.securityLevel == b.securityLevel && a.minutesLeft == b.minutesLeft && a.emulation == b.emulation &&
         a.node == b.node;
}

/// How many lines the text has, as the reader counts them (at most 11).
int lineCount(std::string_view text) {
  int lines = 0;
  // Stopping at 11 lets a file with further lines still count as 11, which `checkTaken` requires.
  while (!text.empty() && lines < 11) {
    std::size_t end = text.find('\n');
    // A last line without LF counts too: "a\nb" gives 2, "a\n" gives 1 and an empty text 0.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    ++lines;
  }
  return lines;
}

void checkTaken(const DropFile& file, int lines) {
  require(lines == 11, "a file is taken only with 11 lines");
  int comm = static_cast<int>(file.comm);
  int emulation = static_cast<int>(file.emulation);
  require(comm >= 0 && comm <= 2, "the comm type is 0, 1 or 2");
  require(emulation >= 0 && emulation <= 4, "the emulation is 0 to 4");
  require(file.baud >= 0 && file.userRecord >= 0, "counts are never negative");
  require(file.securityLevel >= 0 && file.securityLevel <= 65535, "the security level is 0 to 65535");
  require(file.node >= 0 && file.node <= 65535, "the node is 0 to 65535");
  if (file.minutesLeft)
    require(*file.minutesLeft >= 1 && *file.minutesLeft <= DropFile::maxMinutes, "minutes left are clamped");
  // Checked both ways: a telnet file with handle 0 must say no, and so must any other comm type
  // whatever its handle.
  require(file.onSocket() == (file.comm == DropFile::Comm::telnet && file.handle > 0),
          "only a telnet file with a handle names a socket");
  for (const std::string* text : {&file.bbsName, &file.realName, &file.alias}) {
    require(text->find('\n') == std::string::npos, "a text is within its line");
    // The empty test comes first because `front()` and `back()` are undefined on an empty string.
    require(text->empty() || (text->front() != ' ' && text->back() != ' '), "a text is trimmed");
  }
  auto again = parsed(written(file));
  // Checked before `std::get`, which would otherwise throw instead of naming the failed check.
  require(std::holds_alternative<DropFile>(again), "a file written from a taken value is taken");
  require(same(std::get<DropFile>(again), file), "a file written from a taken value reads the same");
}

void checkRefused(const DropFileError& error, int lines) {
  require(error.line >= 1 && error.line <= 11, "a refusal names one of the 11 lines");
  require(error.line <= lines + 1, "a refusal names a line the file has, or the first one missing");
  require(!error.message.empty(), "a refusal says why");
  // Where `char` is signed, a byte from 0x80 up would be negative and fail the comparison without
  // the cast.
  for (char c : error.message)
    require(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F, "a refusal's words print as they are");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput input(data, size);
  std::string_view text = input.rest();
  auto result = parsed(text);
  int lines = lineCount(text);
  // `get_if` gives null for a refusal, so the `std::get` in the other branch cannot throw.
  if (auto* file = std::get_if<DropFile>(&result))
    checkTaken(*file, lines);
  else
    checkRefused(std::get<DropFileError>(result), lines);
  return 0;
}
