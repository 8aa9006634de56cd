// vorq-applications' command line: what to do, with which applications, and
// where the applications folder is.
#pragma once

#include <string>
#include <vector>

/// What vorq-applications is asked to do.
struct ApplicationsCommand {
  enum class Action { list, show, exportCsv, exportJson, done, help, version };
  Action action = Action::list;
  std::string config = "/etc/vorq/door.conf";  ///< -f: the door configuration naming the folder.
  std::string folder;                          ///< -d: the applications folder; empty: the configuration's.
  std::string since;                           ///< --since as "YYYYMMDD-HHMMSS" (UTC); empty: no limit.
  bool all = false;                            ///< --all: the handled ones too.
  bool undo = false;                           ///< done --undo: back out of handled/.
  std::string output;                          ///< export -o: the file; empty: standard output.
  bool bom = false;                            ///< export --csv --bom: the CSV begins with UTF-8's byte order mark.
  std::vector<std::string> ids;                ///< show's one ID, done's IDs.

  /// Reads the arguments after the program's name. Throws ToolError with a
  /// short reason for a command line that asks for nothing it can do.
  static ApplicationsCommand parse(const std::vector<std::string>& arguments);
};

/// A date or time as --since takes it (2026-12-25, 20261225, 2026-12-25T14:05,
/// 2026-12-25 14:05:30, 20261225-140530) as "YYYYMMDD-HHMMSS"; empty when it is none.
std::string sinceStamp(const std::string& text);

/// The usage text, with a line end: what a usage error is told with.
extern const char* const applicationsUsage;
/// --help's text: the usage, every option on a line of its own, and the manual pages.
std::string applicationsHelp();
