// The command interpreter of vorq-check: "Type NAME" copies a file of one
// folder through the console device, in-process, so that no COMSPEC is needed.
#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <source_location>
#include <string>
#include <string_view>

#include "console/ConsoleDevice.h"
#include "console/TextScreen.h"
#include "files/Shell.h"

/// Types screen-art files onto the screen as vorq-command's Type does: the
/// bytes up to the first byte 26, written by the console device from
/// TextScreen's cursor.
class TypingShell : public Shell {
 public:
  /// Types the files of `folder`; without a folder it types nothing and only
  /// counts the command lines.
  TypingShell(TextScreen& screen, ConsoleDevice& console, std::optional<std::filesystem::path> folder);
  /// Runs "Type NAME". A missing file, or any other command, types nothing.
  void runShell(std::string_view commandLine, std::source_location where = std::source_location::current()) override;
  /// How many command lines have been run.
  int runs() const { return runs_; }
  /// The names Type was asked for and did not find.
  const std::set<std::string>& missing() const { return missing_; }

 private:
  TextScreen& screen_;
  ConsoleDevice& console_;
  std::optional<std::filesystem::path> folder_;
  int runs_ = 0;
  std::set<std::string> missing_;
};
