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
  /// A descriptor that polls readable when keys may have arrived, so that
  /// another wait (the command interpreter's) can watch the keyboard too; -1 when none.
  virtual int inputFd() const { return -1; }
  /// Takes in what has arrived, without waiting. When a Ctrl-C (byte 3) came
  /// among it, that first Ctrl-C is used up and the result is true; every
  /// other key stays queued, in order.
  virtual bool takeBreak() { return false; }
};
