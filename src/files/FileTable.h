// Numbered sequential files: opening, line and field reading through a
// 128-byte block buffer, unbuffered line writing, closing.
#pragma once

#include <source_location>
#include <string>
#include <string_view>

/// How a file is opened.
enum class FileMode { input, output };

/// The open files, kept in opening order. Every failure throws ServiceError
/// with the error number of the error table; the table is left unchanged then.
class FileTable {
 public:
  FileTable();
  ~FileTable();  ///< Closes what is still open, silently.
  FileTable(const FileTable&) = delete;
  FileTable& operator=(const FileTable&) = delete;

  /// Opens `name` (cut to 255 bytes, a-z upper-cased) as `number`.
  void openFile(int number, std::string_view name, FileMode mode,
                std::source_location where = std::source_location::current());
  /// Closes every file in opening order; nothing is written at closing.
  void closeAll(std::source_location where = std::source_location::current());
  /// The next line without its line end, at most 255 bytes.
  std::string readLine(int number, std::source_location where = std::source_location::current());
  /// Writes the text, then CR LF, as two writes of the system.
  void writeLine(int number, std::string_view text,
                 std::source_location where = std::source_location::current());
  /// The next text field.
  std::string readField(int number, std::source_location where = std::source_location::current());
  /// The next numeric field, in extended precision.
  long double readNumber(int number, std::source_location where = std::source_location::current());
};
