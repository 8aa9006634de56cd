// door.conf: root's lines of "name = value" that say where the door finds the
// issue and the programs, keeps its callers' folders and puts applications.
#pragma once

#include <string>
#include <string_view>

/// The door's settings, read and checked.
struct DoorConfig {
  std::string path;
  std::string issue;
  std::string spool;
  std::string applications;
  std::string vorq;
  std::string command;
  /// How many callers may be in at once.
  int lines = 50;
  /// How many lines one address (or a BBS's node) may hold at once; 0 for no limit.
  int linesPerAddress = 4;
  /// Minutes without a key before vorq ends the session; 0 for no limit.
  int idleMinutes = 15;
  /// This machine's name in the collected applications' names.
  std::string host;
  /// Settings only vorq-web uses; accepted here so one file serves both.
  std::string webAddress, webPort, webOrigin;

  /// Reads `path` (which only root or this account may have written) and
  /// checks its settings; throws DoorRefusal.
  static DoorConfig read(const std::string& path);
  /// Parses the text of a configuration named `path`; throws DoorRefusal.
  static DoorConfig parse(const std::string& path, std::string_view text);
  /// Checks that the issue, the folders and the programs are there and usable.
  void checkFolders() const;
};

/// The issue's files, copied into every working folder.
inline constexpr std::string_view issueFiles[] = {"DATA0", "DATA3", "DATA5", "DATA6", "DATA7"};

/// The machine's host name cut down to the characters a collected name may hold.
std::string defaultHostName();
