// Writing and reading a session's note: "ADDRESS PORT PID LINE", each field
// checked on the way back in, since the sweep trusts nothing in the spool.
#include "door/SessionNote.h"

#include <fcntl.h>

#include <string>
#include <vector>

#include "door/DoorRefusal.h"
#include "door/SmallFiles.h"
#include "system/FileDescriptor.h"

namespace {

constexpr const char* noteName = ".door-session";

// The set covers what CallerOrigin produces: addresses, "local", "unknown" and names such as
// "node3". Spaces are excluded because they separate the fields.
bool plainField(const std::string& text, bool digitsOnly) {
  if (text.empty() || text.size() > 64) return false;
  for (char c : text) {
    bool digit = c >= '0' && c <= '9';
    bool other = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' || c == ':';
    if (!(digit || (!digitsOnly && other))) return false;
  }
  return true;
}

}  // namespace

void SessionNote::writeInto(const std::string& work) const {
  std::string path = work + "/" + noteName;
  // O_EXCL makes a second note in the same folder an error. Mode 0400 does not hinder the write
  // below, as the descriptor is already open for writing.
  FileDescriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0400));
  std::string text = address + " " + port + " " + std::to_string(pid) + " " + std::to_string(line) + "\n";
  if (!file || !writeAll(file.get(), text)) throw DoorRefusal("cannot write the session's note in " + work);
}

// The note is filled in whole or not at all: any failure returns it with its defaults.
SessionNote SessionNote::readFrom(const std::string& work) {
  SessionNote note;
  std::string text;
  if (!readSmallFile(work + "/" + noteName, text, 200)) return note;
  // Starts with one empty field so that back() is valid from the first character on.
  std::vector<std::string> fields(1);
  for (char c : text) {
    if (c != ' ' && c != '\n') {
      fields.back() += c;
    } else if (!fields.back().empty()) {
      // "local 0 4321 3" and a newline leave four fields and an empty fifth, dropped after the
      // loop. A separator after a filled fifth field means too many, so reading stops.
      if (fields.size() == 5) return note;
      fields.emplace_back();
    }
  }
  if (fields.back().empty()) fields.pop_back();
  // Nine digits for the process and four for the line keep stol and stoi below from overflowing,
  // and the digits-only test keeps them from throwing on other text.
  if (fields.size() != 4 || !plainField(fields[0], false) || !plainField(fields[1], true) ||
      !plainField(fields[2], true) || !plainField(fields[3], true) || fields[2].size() > 9 || fields[3].size() > 4)
    return note;
  note.address = fields[0];
  note.port = fields[1];
  note.pid = std::stol(fields[2]);
  note.line = std::stoi(fields[3]);
  return note;
}
