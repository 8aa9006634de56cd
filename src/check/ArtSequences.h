// Screen art cut into the pieces the console device reads it as: glyphs,
// the control bytes it acts on, and escape sequences whole, so that the
// checker can say what each does and which of them the console does not take.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

/// One piece of screen art, as the console device's parser meets it.
struct ArtPiece {
  enum class Kind {
    glyph,          ///< a byte stored in a cell
    control,        ///< 7, 8, 9, 10 or 13, acted on
    sequence,       ///< ESC [ parameters final
    droppedEscape,  ///< an ESC not followed by '[': dropped, the next byte taken as usual
    broken,         ///< ESC [ ... cut off by a byte that cannot stand in a sequence
    unfinished,     ///< an escape or a sequence still open at the end of the data
  };
  Kind kind = Kind::glyph;
  std::size_t offset = 0;  ///< of its first byte in the art
  std::size_t length = 1;
  unsigned char byte = 0;       ///< the glyph, the control byte, a sequence's final byte or the byte that broke one
  std::vector<int> parameters;  ///< a sequence's numbers, an empty one as 0
  bool marked = false;          ///< the sequence began with '=' or '?'
  bool foreign = false;         ///< an intermediate or private byte: the console swallows the sequence whole
};

namespace ArtSequences {

/// The control bytes the console device acts on; ESC aside, every other byte shows as its glyph.
bool isControl(unsigned char byte);

/// The pieces of `art` in order; together they cover every byte of it.
std::vector<ArtPiece> split(std::string_view art);

/// The bytes of `art` as a person reads them: ESC written as "ESC", other
/// control bytes as "^X", the rest as they are.
std::string readable(std::string_view art);

}  // namespace ArtSequences
