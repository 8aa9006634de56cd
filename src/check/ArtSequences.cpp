// Cutting screen art into pieces by the same grammar as the console device:
// ESC '[' opens a sequence, bytes 0x30-0x3F are its parameters, 0x20-0x2F
// its intermediates, 0x40-0x7E its final byte, and any other byte breaks it
// off and is taken as usual.
#include "check/ArtSequences.h"

#include <algorithm>

namespace ArtSequences {

namespace {
constexpr unsigned char escape = 27;
// As the console caps them: every larger number stays larger than the screen.
constexpr int parameterCap = 9999;
}  // namespace

bool isControl(unsigned char byte) { return byte == 7 || byte == 8 || byte == 9 || byte == 10 || byte == 13; }

std::vector<ArtPiece> split(std::string_view art) {
  std::vector<ArtPiece> pieces;
  std::size_t i = 0;
  while (i < art.size()) {
    const auto byte = static_cast<unsigned char>(art[i]);
    if (byte != escape) {
      pieces.push_back(
          {isControl(byte) ? ArtPiece::Kind::control : ArtPiece::Kind::glyph, i, 1, byte, {}, false, false});
      ++i;
      continue;
    }
    if (i + 1 >= art.size()) {
      pieces.push_back({ArtPiece::Kind::unfinished, i, 1, 0, {}, false, false});
      break;
    }
    if (art[i + 1] != '[') {
      // The ESC alone is dropped; the byte after it is the next piece.
      pieces.push_back({ArtPiece::Kind::droppedEscape, i, 1, static_cast<unsigned char>(art[i + 1]), {}, false, false});
      ++i;
      continue;
    }
    ArtPiece piece{ArtPiece::Kind::unfinished, i, 0, 0, {}, false, false};
    std::size_t j = i + 2;
    bool sawParameterByte = false;
    for (; j < art.size(); ++j) {
      const auto b = static_cast<unsigned char>(art[j]);
      if (b >= 0x30 && b <= 0x3F) {
        const bool first = !sawParameterByte;
        sawParameterByte = true;
        if (b >= '0' && b <= '9') {
          if (piece.parameters.empty()) piece.parameters.push_back(0);
          int& value = piece.parameters.back();
          value = std::min(value * 10 + (b - '0'), parameterCap);
        } else if (b == ';') {
          if (piece.parameters.empty()) piece.parameters.push_back(0);
          piece.parameters.push_back(0);
        } else if (first && (b == '=' || b == '?')) {
          piece.marked = true;
        } else {
          piece.foreign = true;
        }
      } else if (b >= 0x20 && b <= 0x2F) {
        piece.foreign = true;
      } else if (b >= 0x40 && b <= 0x7E) {
        piece.kind = ArtPiece::Kind::sequence;
        piece.byte = b;
        ++j;
        break;
      } else {
        piece.kind = ArtPiece::Kind::broken;
        piece.byte = b;
        break;
      }
    }
    piece.length = j - i;
    pieces.push_back(std::move(piece));
    i = j;
  }
  return pieces;
}

std::string readable(std::string_view art) {
  std::string text;
  for (unsigned char byte : art) {
    if (byte == escape) {
      text += "ESC";
    } else if (byte < 32 || byte == 127) {
      text += '^';
      text += static_cast<char>(byte == 127 ? '?' : byte + 64);
    } else {
      text += static_cast<char>(byte);
    }
  }
  return text;
}

}  // namespace ArtSequences
