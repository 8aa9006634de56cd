// Whole small files in and out, through plain descriptors: the door reads its
// configuration, notes and applications, and writes notes and copies, this way.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

/// Writes all of `bytes` to `fd`; false on a failed write.
bool writeAll(int fd, std::string_view bytes);

/// What is left to read on `fd`, appended to `bytes`; false on a failed read
/// or once `bytes` holds more than `limit` bytes.
bool readAll(int fd, std::string& bytes, std::size_t limit);

/// The whole of the regular file at `path` into `bytes`, never waiting on a
/// FIFO and following a link only with `followLink`; false when it is not a
/// regular file, cannot be read, or holds more than `limit` bytes.
bool readSmallFile(const std::string& path, std::string& bytes, std::size_t limit, bool followLink = false);
