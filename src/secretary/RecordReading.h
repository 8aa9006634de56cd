// An application file read by the record's layout: six typed lines that never
// hold a CR, the age of exactly two keys and four keys of one byte each, so a
// CR among the keys is a key, not a line end.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "application/ApplicationRecord.h"

/// What reading one file as an application record found: the fields read,
/// and for a file that is not a whole record, what is wrong with it.
struct RecordReading {
  /// The most bytes a record the form writes can have: six typed answers of
  /// 255 bytes, the age, four keys, the credit line and thirteen line ends.
  static constexpr std::size_t largestRecord = 6 * 255 + 2 + 4 + ApplicationRecord::creditLine.size() + 13 * 2;
  /// How many fields a record holds before its empty line and credit line.
  static constexpr int fieldCount = 11;

  ApplicationRecord record;  ///< The fields read whole; the others stay empty.
  int fieldsRead = 0;        ///< How many of the eleven fields, in their order, were read whole.
  std::string problem;       ///< Empty for a whole record; otherwise what is wrong, in a few words.
  bool cut = false;  ///< Whether the problem is that the file ends early: all it holds is as the form writes it.

  /// Whether the file is one whole record, exactly as the form writes it.
  bool complete() const { return problem.empty(); }

  /// Reads `bytes` field by field in the record's order. Never fails: a
  /// file that is not a record gives the fields before the fault and a problem.
  static RecordReading read(std::string_view bytes);

 private:
  /// The fields as the layout finds them, without a second look at a failure.
  static RecordReading readLayout(std::string_view bytes);
};
