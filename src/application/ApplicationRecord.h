// The answers of one application, as the thirteen lines of the application file.
#pragma once

#include <string>
#include <string_view>

class FileTable;

/// What the application form keeps of one run: six typed answers, the two age
/// keys and the keys of the first four yes/no questions, each exactly as read.
struct ApplicationRecord {
  /// The last line of every record.
  static constexpr std::string_view creditLine = "VoRQ Application Forms (C) 1991 by the VoRQ Council";

  std::string handle;        ///< First field typed at the Handle prompt.
  std::string name;          ///< First field typed at the Name prompt.
  std::string phone;         ///< First field typed at the Phone prompt.
  std::string age;           ///< The two age keys.
  std::string reference1;    ///< First field typed at the first reference prompt.
  std::string reference2;    ///< First field typed at the second reference prompt.
  std::string reference3;    ///< First field typed at the third reference prompt.
  std::string hackerKey;     ///< The key for the Hacker question.
  std::string phreakerKey;   ///< The key for the Phreaker question.
  std::string pirateKey;     ///< The key for the Pirate question.
  std::string anarchistKey;  ///< The key for the Anarchist question.

  /// Writes the thirteen lines to the open output file `number`, each as held
  /// and ended by CR LF. A failed write throws ServiceError; the lines written
  /// before it stay in the file.
  void write(FileTable& files, int number) const;
};
