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

  /// `now` decides which collections in progress are old enough to list;
  /// `width`, when not 0, is the terminal's, to which list lines are cut.
  explicit ApplicationsTool(std::time_t now, std::size_t width = 0) : now_(now), width_(width) {}

  /// Runs `command`. Never throws for what the user can cause: a failure is
  /// in the outcome.
  Outcome run(const ApplicationsCommand& command) const;

  /// The list's line for `application`, with its line end.
  static std::string listLine(const Application& application);
  /// The whole list of `applications`: a heading naming the time zone, a
  /// line each and a count; `since` as --since has it. Lines are cut to
  /// `width` characters unless it is 0.
  static std::string list(const std::vector<Application>& applications, bool all, const std::string& since,
                          std::size_t width);
  /// `show`'s text for `application`: every field labelled, nothing raw.
  static std::string shown(const Application& application);

 private:
  std::time_t now_;
  std::size_t width_;
};
