// A caller's share of the lines: each address (or a BBS's node) has so many
// slots, each a lock file in the spool flock'ed for the session's life like a
// line, so that no count leaks however a session ends.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "system/FileDescriptor.h"

/// One of an address's slots, held; its file goes with the holder.
class CallerSlot {
 public:
  /// A free slot of the `limit` that `key` has, or none when all are held.
  static std::optional<CallerSlot> take(const std::string& spool, const std::string& key, int limit);
  /// Removes the slot files that nobody holds (left by killed sessions);
  /// returns how many went. Safe beside sessions taking slots.
  static int tidy(const std::string& spool);
  /// The lock file of `key`'s slot `number`.
  static std::string fileOf(const std::string& spool, const std::string& key, int number);

  CallerSlot(CallerSlot&&) noexcept = default;
  /// Lets go of the slot held (as the destructor does) and holds `other`'s.
  CallerSlot& operator=(CallerSlot&& other) noexcept;
  /// Removes the slot's file while still holding it, then lets go.
  ~CallerSlot();

 private:
  CallerSlot(std::string path, FileDescriptor file) : path_(std::move(path)), file_(std::move(file)) {}
  std::string path_;
  FileDescriptor file_;
};
