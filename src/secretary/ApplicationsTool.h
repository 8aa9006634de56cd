// vorq-applications' commands run on the applications folder: the list, one
// application shown whole, the exports, and applications marked handled.
#pragma once

#include <ctime>
#include <string>
#include <vector>

#include "secretary/Application.h"
#include "secretary/ApplicationsCommand.h"

/// Runs one command line's command.
class ApplicationsTool {
 public:
  /// What a run printed and its exit status: 0 done, 1 a failure told on
  /// `err` (for done, some IDs may have been moved), 2 a usage error.
  struct Outcome {
    std::string out;
    std::string err;
    int status = 0;
  };

  /// `now` decides which collections in progress are old enough to list.
  explicit ApplicationsTool(std::time_t now) : now_(now) {}

  /// Runs `command`. Never throws for what the user can cause: a failure is
  /// in the outcome.
  Outcome run(const ApplicationsCommand& command) const;

  /// The list's line for `application`, with its line end.
  static std::string listLine(const Application& application);
  /// `show`'s text for `application`: every field labelled, nothing raw.
  static std::string shown(const Application& application);

 private:
  std::time_t now_;
};
