// Keys from a script for tests, and helpers to read a row back.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "console/Grid.h"
#include "console/KeySource.h"
#include "system/FileDescriptor.h"

/// Keys handed out from a script; running out of keys is a test failure.
/// Keys typed with `type` wait in the queue from the start; keys that
/// `arrive` come while another wait watches the keyboard (`inputFd`), and
/// join the queue when `takeBreak` takes them in.
class ScriptedKeys : public KeySource {
 public:
  ScriptedKeys() { openSignal(); }
  explicit ScriptedKeys(std::string_view bytes) {
    openSignal();
    type(bytes);
  }
  /// Adds each byte as a key of its own.
  void type(std::string_view bytes) {
    for (unsigned char b : bytes) keys_.push_back(Key{b, false});
  }
  /// Adds the Left arrow key (byte 0, marked).
  void leftArrow() { keys_.push_back(Key{0, true}); }
  /// Keys typed now, while another wait watches the keyboard: `inputFd`
  /// polls readable until they are taken in.
  void arrive(std::string_view bytes) {
    for (unsigned char b : bytes) arrived_.push_back(Key{b, false});
    char signal = 1;
    if (::write(signalWrite_.get(), &signal, 1) != 1) throw std::runtime_error("ScriptedKeys: no signal");
  }
  int inputFd() const override { return signalRead_.get(); }
  /// Takes in the arrived keys, using up the first Ctrl-C among them.
  bool takeBreak() override {
    auto ctrlC = std::find_if(arrived_.begin(), arrived_.end(), [](Key k) { return k.byte == 3; });
    bool found = ctrlC != arrived_.end();
    if (found) arrived_.erase(ctrlC);
    takeIn();
    return found;
  }
  Key nextKey() override {
    takeIn();
    if (keys_.empty()) throw std::runtime_error("ScriptedKeys: no key left");
    Key k = keys_.front();
    keys_.pop_front();
    return k;
  }
  /// The keys not taken yet, arrived ones included.
  std::size_t left() const { return keys_.size() + arrived_.size(); }
  /// The bytes of the keys not taken yet, in the order they will be taken.
  std::string leftBytes() const {
    std::string bytes;
    for (Key k : keys_) bytes += static_cast<char>(k.byte);
    for (Key k : arrived_) bytes += static_cast<char>(k.byte);
    return bytes;
  }

 private:
  void openSignal() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("ScriptedKeys: no pipe");
    signalRead_.reset(ends[0]);
    signalWrite_.reset(ends[1]);
  }
  /// Moves the arrived keys to the queue; the keyboard has nothing new then.
  void takeIn() {
    char drained[64];
    while (::read(signalRead_.get(), drained, sizeof drained) > 0) {}
    keys_.insert(keys_.end(), arrived_.begin(), arrived_.end());
    arrived_.clear();
  }

  std::deque<Key> keys_;
  std::deque<Key> arrived_;
  FileDescriptor signalRead_;
  FileDescriptor signalWrite_;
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
