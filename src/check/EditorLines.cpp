// Lines and columns of a file's bytes, as editors count them.
#include "check/EditorLines.h"

#include <algorithm>

EditorLines::EditorLines(std::string_view bytes) : bytes_(bytes) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\n') {
      lines_.push_back({start, i - start, LineEnd::lfAlone});
      start = i + 1;
    } else if (bytes[i] == '\r') {
      bool lf = i + 1 < bytes.size() && bytes[i + 1] == '\n';
      lines_.push_back({start, i - start, lf ? LineEnd::crLf : LineEnd::crAlone});
      if (lf) ++i;
      start = i + 1;
    }
  }
  if (start < bytes.size()) lines_.push_back({start, bytes.size() - start, LineEnd::none});
}

EditorPlace EditorLines::place(std::size_t offset) const {
  if (lines_.empty()) return {1, offset + 1};
  // The last line that starts at or before the offset.
  auto after = std::upper_bound(lines_.begin(), lines_.end(), offset,
                                [](std::size_t value, const Line& line) { return value < line.start; });
  std::size_t index = after == lines_.begin() ? 0 : static_cast<std::size_t>(after - lines_.begin()) - 1;
  const Line& line = lines_[index];
  // An offset past a line's end byte stands at the start of the line after it.
  if (line.end != LineEnd::none && offset > line.start + line.length + (line.end == LineEnd::crLf ? 1 : 0))
    return {index + 2, 1};
  return {index + 1, offset - line.start + 1};
}

std::string_view EditorLines::text(std::size_t line) const {
  const Line& l = lines_[line - 1];
  return bytes_.substr(l.start, l.length);
}
