// Whole files as bytes.
#include "check/FileBytes.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "check/CheckError.h"

namespace FileBytes {

// Moves whole files between disk and memory in binary mode, so that line ends and byte 26 pass
// unchanged; a failure becomes a CheckError that starts with the path.
std::string read(const std::string& path) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error))
    throw CheckError(path + ": " + (std::filesystem::exists(path, error) ? "not a regular file" : "no such file"));
  std::ifstream in(path, std::ios::binary);
  std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad() || !in.is_open()) throw CheckError(path + ": cannot be read");
  return bytes;
}

void write(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffer, so a late write failure is in the stream's state before it is
  // tested.
  out.close();
  if (!out) throw CheckError(path + ": cannot be written");
}

}  // namespace FileBytes
