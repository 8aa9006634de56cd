// One file of the applications folder as the secretary sees it: its name,
// when and where it came from, and its record as read.
#pragma once

#include <optional>
#include <string>

#include "secretary/CollectedName.h"
#include "secretary/RecordReading.h"

/// A file found in the applications folder or in its handled/ folder.
struct Application {
  /// What the file is by its name.
  enum class Kind {
    collected,   ///< A collected application's name.
    unfinished,  ///< An .incoming- file of a collection that did not finish.
    stray,       ///< Any other file (or not a regular file).
  };

  std::string fileName;                    ///< The name in its folder.
  bool handled = false;                    ///< Whether it lies in handled/.
  Kind kind = Kind::stray;                 ///< What its name says it is.
  std::optional<CollectedName> collected;  ///< The parts of a collected name.
  std::string stamp;        ///< "YYYYMMDD-HHMMSS" in UTC: from the name, else the file's modification time.
  std::string bytes;        ///< The file's bytes; only its first ones when `bytesWhole` is false.
  bool bytesWhole = false;  ///< Whether `bytes` is the whole file: false for one not read or too long.
  long long size = -1;      ///< A regular file's size in bytes; -1 for anything else.
  RecordReading reading;    ///< The record as read from `bytes`.
  std::string problem;      ///< Why this is not a whole application; empty when it is one.

  /// The name without ".TXT": what the user gives as an ID.
  std::string id() const;
  /// Whether it is a whole application, as the form wrote it, under a collected name.
  bool whole() const { return problem.empty(); }
};
