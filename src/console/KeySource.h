// Single keys from the keyboard, as bytes.
#pragma once

#include <cstdint>

/// One key press: its code page 437 byte (0 for a key without a character),
/// and for byte 0 whether it was the Left arrow key.
struct Key {
  std::uint8_t byte = 0;
  bool leftArrow = false;
};

/// The keys the user has pressed, in the order pressed; none is ever dropped.
class KeySource {
 public:
  virtual ~KeySource() = default;
  /// Waits, without a time limit, for the next key and takes it.
  virtual Key nextKey() = 0;
};
