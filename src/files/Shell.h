// What the features need of the command interpreter: a command line run, the
// screen left as it was but for what the command typed onto it.
#pragma once

#include <source_location>
#include <string_view>

/// Runs command lines for the features ("Type DATA0", "Type DATA3").
class Shell {
 public:
  virtual ~Shell() = default;
  /// Runs `commandLine` and waits for its end; its result is ignored.
  /// TextScreen's cursor, attribute and hidden cursor are as before afterwards.
  virtual void runShell(std::string_view commandLine, std::source_location where = std::source_location::current()) = 0;
};
