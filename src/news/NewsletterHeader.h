// The header of a newsletter file: author, title, an extra text and the page count.
#pragma once

#include <array>
#include <cstddef>
#include <string>

class FileTable;

/// The four header fields, read as fields from the start of the file.
struct NewsletterHeader {
  std::string author;
  std::string title;
  std::string extraText;  ///< read and never shown
  float pageCount = 0;    ///< pages shown while the page number is not greater
  /// Where the reading of each field began in the file (author, title, extra
  /// text, page count), and where the header ended: for vorq-check's messages.
  std::array<std::size_t, 5> offsets{};

  /// Reads the header from input file `number`: three text fields and a
  /// number stored in single precision (error 6 beyond its range).
  static NewsletterHeader read(FileTable& files, int number);
};
