// The council roster: the club's headings, ranks and handles in the order
// they are shown, with the read position of the showing.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

/// The 21 roster entries, read one after the other from a position that
/// each showing sets back to the first entry.
class RosterList {
 public:
  /// Number of entries; every showing reads exactly this many.
  static constexpr std::size_t size = 21;
  /// Longest entry in bytes, so that it fits on its row from column 10.
  static constexpr std::size_t maxEntryLength = 35;

  /// Moves the read position to the first entry.
  void rewind() { position_ = 0; }
  /// The entry at the read position; the position moves on by one, from the
  /// last entry back to the first.
  std::string_view next();
  /// All entries in list order, without touching the read position.
  static const std::array<std::string_view, size>& entries();

 private:
  std::size_t position_ = 0;
};
