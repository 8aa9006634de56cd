// The errno text added to a failure's message, and the line that tells it.
#include "secretary/ToolError.h"

#include <cerrno>
#include <cstring>
#include <string_view>

std::string withErrno(const std::string& what) { return what + ": " + std::strerror(errno); }

std::string failureLine(const ToolError& error) {
  std::string line = "vorq-applications: ";
  for (unsigned char c : std::string_view(error.what()))
    line += c < 0x20 || c == 0x7F ? "<" + std::to_string(c) + ">" : std::string(1, static_cast<char>(c));
  return line + "\n";
}
