// A file's bytes as an editor numbers them: lines and byte columns from 1,
// where a line ends at CR LF, at LF alone or at CR alone.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

/// A place in a file as an editor shows it.
struct EditorPlace {
  std::size_t line = 1;
  std::size_t column = 1;  ///< bytes from the line's start, from 1
};

/// How one editor line ends.
enum class LineEnd { crLf, lfAlone, crAlone, none };

/// The lines of a file's bytes.
class EditorLines {
 public:
  explicit EditorLines(std::string_view bytes);
  /// The line and column of the byte at `offset` (an offset at the very end
  /// is the place just behind the last byte).
  EditorPlace place(std::size_t offset) const;
  /// How many lines there are; a last line without a line end counts, an
  /// empty end after the last line end does not.
  std::size_t count() const { return lines_.size(); }
  /// The bytes of line `line` (from 1), without its line end.
  std::string_view text(std::size_t line) const;
  /// How line `line` ends.
  LineEnd end(std::size_t line) const { return lines_[line - 1].end; }
  /// The offset where line `line` begins.
  std::size_t start(std::size_t line) const { return lines_[line - 1].start; }

 private:
  struct Line {
    std::size_t start;
    std::size_t length;
    LineEnd end;
  };
  std::string_view bytes_;
  std::vector<Line> lines_;
};
