// Running a command line through the command interpreter that COMSPEC names,
// with its output typed onto the screen as it arrives.
#pragma once

#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

#include "console/ConsoleDevice.h"
#include "console/KeySource.h"
#include "console/TextScreen.h"
#include "files/Shell.h"

/// The interpreter path of the environment entry named exactly COMSPEC (the
/// name ends at "=", a blank or the entry's end), leading blanks skipped;
/// nothing when there is no such entry.
std::optional<std::string> findComspec(const std::vector<std::string>& environment);

/// Runs command lines through the interpreter.
class CommandShell : public Shell {
 public:
  /// `keys` is watched for a Ctrl-C while the interpreter runs; `environment`
  /// is the program's own, passed on to the interpreter unchanged.
  CommandShell(ConsoleDevice& console, KeySource& keys, std::vector<std::string> environment);
  /// Runs "/C" and `commandLine` (cut to 255 bytes) and waits for the end;
  /// the interpreter's result is ignored. The interpreter runs in a session of
  /// its own without a terminal, its input empty, its output and errors typed
  /// from TextScreen's cursor; it dies with the program. The wait ends when the
  /// interpreter has exited (what it left in the pipe is typed, whoever still
  /// holds the pipe), or at a Ctrl-C, which is used up and ends the
  /// interpreter's process group. TextScreen's cursor, attribute and hidden
  /// cursor are as before afterwards. Error 5 without COMSPEC; start failures
  /// give 53, 76, 75, 7 or 51.
  void runShell(std::string_view commandLine, std::source_location where = std::source_location::current()) override;

 private:
  ConsoleDevice& console_;
  KeySource& keys_;
  std::vector<std::string> environment_;
};
