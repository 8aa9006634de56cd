// Whole files as bytes, for what vorq-check reads besides the program's own
// reading (line ends, UTF-8) and for what it writes.
#pragma once

#include <string>
#include <string_view>

namespace FileBytes {

/// The bytes of the regular file at `path`. Throws CheckError otherwise.
std::string read(const std::string& path);

/// Writes `bytes` as the whole file at `path`. Throws CheckError on failure.
void write(const std::string& path, std::string_view bytes);

}  // namespace FileBytes
