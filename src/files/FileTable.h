// Numbered sequential files: opening, line and field reading through a
// 128-byte block buffer, unbuffered line writing, closing.
#pragma once

#include <array>
#include <cstddef>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

#include "system/FileDescriptor.h"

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

  /// Opens `name` (cut to 255 bytes, a-z upper-cased) as `number`. Nothing
  /// but a regular file (or a link to one) is opened: a FIFO, a device, a
  /// socket or a folder is error 75, found before anything can wait on it.
  void openFile(int number, std::string_view name, FileMode mode,
                std::source_location where = std::source_location::current());
  /// Opens `path` as it is written, neither cut nor upper-cased: for vorq-check,
  /// whose file names come from its command line. Otherwise as `openFile`.
  void openPath(int number, std::string_view path, FileMode mode,
                std::source_location where = std::source_location::current());
  /// Closes every file in opening order; nothing is written at closing. A failed
  /// close removes that entry and stops there; the later entries stay open.
  void closeAll(std::source_location where = std::source_location::current());
  /// The next line without its line end, at most 255 bytes.
  std::string readLine(int number, std::source_location where = std::source_location::current());
  /// Writes the text, then CR LF, as two writes of the system.
  void writeLine(int number, std::string_view text, std::source_location where = std::source_location::current());
  /// The next text field.
  std::string readField(int number, std::source_location where = std::source_location::current());
  /// The next numeric field, in extended precision.
  long double readNumber(int number, std::source_location where = std::source_location::current());
  /// Where input file `number` stands: the offset in the file of the next byte
  /// a read takes. Errors 52 and 54 as for reading.
  std::size_t position(int number, std::source_location where = std::source_location::current());

 private:
  /// Size of an input file's block buffer.
  static constexpr std::size_t blockSize = 128;

  /// One open file.
  struct Entry {
    int number;                                    ///< The caller's file number.
    FileDescriptor fd;                             ///< The system's handle.
    FileMode mode;                                 ///< Input or output.
    std::string name;                              ///< The prepared name, for the error table.
    std::array<unsigned char, blockSize> block{};  ///< The current block of an input file.
    std::size_t index = blockSize;                 ///< The next byte of `block` to hand out.
    std::size_t blocks = 0;                        ///< Blocks read so far; `block` is the last.
  };

  /// Opens the prepared `name`; errors 64 (empty), 55 and the system's.
  void openPrepared(int number, std::string name, FileMode mode, const std::source_location& where);
  /// The entry open under `number` in `mode`; errors 52 and 54.
  Entry& entryFor(int number, FileMode mode, const std::source_location& where);
  /// The next byte of an input file without taking it, or -1 at the end of data.
  int peekByte(Entry& entry, const std::source_location& where);
  /// Reads the next block into the buffer and marks a short block's end.
  void readBlock(Entry& entry, const std::source_location& where);
  /// Writes all of `bytes` with one write of the system; error 61 when it takes fewer.
  void writeOnce(const Entry& entry, std::string_view bytes, const std::source_location& where);
  /// Skips blanks before a field; error 62 when the data ends first.
  void skipLeadingBlanks(Entry& entry, const std::source_location& where);
  /// The skip after a field, starting from the byte `ended` that ended it.
  void skipAfterField(Entry& entry, int ended, const std::source_location& where);
  /// Drops every LF at the read position.
  void dropLineFeeds(Entry& entry, const std::source_location& where);

  std::vector<Entry> entries_;  ///< Open files in opening order.
};
