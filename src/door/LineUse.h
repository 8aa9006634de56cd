// What vorq-door --who shows the sysop: the lines in use, each with its way
// in, its caller's address and since when, and the working folders that wait
// for collection. Read from the lines' locks and their files, changing nothing.
#pragma once

#include <string>
#include <vector>

#include "door/DoorConfig.h"

/// One line in use.
struct LineUse {
  int line = 0;
  std::string way = "?";
  std::string address = "unknown";
  /// Seconds since the epoch; 0 when not known.
  long long since = 0;
  /// The holder's working folder's name, "" when not known.
  std::string folder;
  /// Older folders of the line whose collection failed while the holder
  /// took the line: they wait for the next holder.
  std::vector<std::string> waiting;

  /// The holder's words in the lock file ("SINCE WAY ADDRESS FOLDER
  /// [WAITING...]"); when anything is missing or damaged, all stays unknown.
  static LineUse fromWords(int line, const std::string& words);
  /// The holder's words for its lock file.
  std::string words() const;
};

/// The spool as --who sees it.
struct SpoolView {
  std::vector<LineUse> inUse;
  /// Folders whose session is dead: on a free line, or on a busy line but not
  /// its holder's (a collection that failed and waits for the next try).
  std::vector<std::string> waiting;

  static SpoolView of(const DoorConfig& config);
  /// The table --who prints.
  std::string text() const;
};
