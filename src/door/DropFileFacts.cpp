// Reading the comm type, the handle and the node of a drop file; anything
// odd leaves them unset, for vorq to refuse with its own message.
#include "door/DropFileFacts.h"

#include <string_view>

#include "door/SmallFiles.h"

namespace {

/// A decimal number, or `otherwise`.
long numberOf(std::string_view text, long otherwise) {
  if (text.empty() || text.size() > 9) return otherwise;
  bool negative = text.front() == '-';
  if (negative) text.remove_prefix(1);
  if (text.empty()) return otherwise;
  long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return otherwise;
    value = value * 10 + (c - '0');
  }
  return negative ? -value : value;
}

}  // namespace

DropFileFacts DropFileFacts::read(const std::string& path) {
  DropFileFacts facts;
  std::string text;
  if (!readSmallFile(path, text, 65536, true)) return facts;
  std::string_view rest = text;
  for (int number = 1; number <= 11 && !rest.empty(); ++number) {
    auto end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
    while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
    if (number == 1) facts.commType = static_cast<int>(numberOf(line, -1));
    if (number == 2) facts.handle = numberOf(line, -1);
    if (number == 11 && numberOf(line, -1) >= 0) facts.node = std::to_string(numberOf(line, -1));
  }
  return facts;
}
