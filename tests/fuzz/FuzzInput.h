// The fuzzer's bytes taken apart from the front: small numbers that steer a
// run first, then the bytes the component under test reads.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <source_location>
#include <string_view>

/// Hands out the input's bytes in order; past the end every byte reads as 0.
class FuzzInput {
 public:
  FuzzInput(const std::uint8_t* data, std::size_t size) : bytes_(reinterpret_cast<const char*>(data), size) {}

  /// The next byte, 0 once the input is used up.
  std::uint8_t byte() {
    if (bytes_.empty()) return 0;
    auto b = static_cast<std::uint8_t>(bytes_.front());
    bytes_.remove_prefix(1);
    return b;
  }
  /// A number from `low` to `high`, from one byte (the range must fit in 256).
  int number(int low, int high) { return low + byte() % (high - low + 1); }
  /// The next `count` bytes, or fewer at the end.
  std::string_view take(std::size_t count) {
    std::string_view part = bytes_.substr(0, std::min(count, bytes_.size()));
    bytes_.remove_prefix(part.size());
    return part;
  }
  /// Everything not taken yet.
  std::string_view rest() { return take(bytes_.size()); }
  /// Whether every byte has been taken.
  bool empty() const { return bytes_.empty(); }

 private:
  std::string_view bytes_;
};

/// Ends the run as a finding when `holds` is false: libFuzzer saves the input
/// that led here, and the message names the check.
inline void require(bool holds, const char* what, std::source_location where = std::source_location::current()) {
  if (holds) return;
  std::fprintf(stderr, "%s:%u: %s\n", where.file_name(), static_cast<unsigned>(where.line()), what);
  std::abort();
}
