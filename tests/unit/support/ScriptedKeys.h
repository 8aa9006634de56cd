// Keys from a script for tests, and helpers to read a row back.
#pragma once

#include <deque>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "console/Grid.h"
#include "console/KeySource.h"

/// Keys handed out from a script; running out of keys is a test failure.
class ScriptedKeys : public KeySource {
 public:
  ScriptedKeys() = default;
  explicit ScriptedKeys(std::string_view bytes) { type(bytes); }
  /// Adds each byte as a key of its own.
  void type(std::string_view bytes) {
    for (unsigned char b : bytes) keys_.push_back(Key{b, false});
  }
  /// Adds the Left arrow key (byte 0, marked).
  void leftArrow() { keys_.push_back(Key{0, true}); }
  Key nextKey() override {
    if (keys_.empty()) throw std::runtime_error("ScriptedKeys: no key left");
    Key k = keys_.front();
    keys_.pop_front();
    return k;
  }
  std::size_t left() const { return keys_.size(); }

 private:
  std::deque<Key> keys_;
};

/// The characters of one row, columns `from` to `to`.
inline std::string rowText(const Grid& grid, int row, int from = 1, int to = screenColumns) {
  std::string text;
  for (int c = from; c <= to; ++c) text += static_cast<char>(grid.at(row, c).ch);
  return text;
}

/// Readable positions and cells in test failures.
inline void PrintTo(const Position& p, std::ostream* os) { *os << "(" << p.row << ", " << p.column << ")"; }
inline void PrintTo(const Cell& c, std::ostream* os) { *os << "{ch " << int(c.ch) << ", attr " << int(c.attr) << "}"; }
